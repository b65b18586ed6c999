/*
 * Gives each fuzzing process one scratch folder, made on first use under the system temp directory
 * with mkdtemp and removed by an atexit handler. clearFuzzFolder empties it between inputs, and
 * writeFuzzFile stores raw input bytes there under a given name and returns the full path.
 */
#pragma once
// One scratch folder per fuzzing process, emptied between inputs.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline std::string& fuzzFolderPath() {
    // Empty until fuzzFolder first runs; being static, it keeps the path for the whole process.
    static std::string folder;
    return folder;
}

inline void removeFuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(fuzzFolderPath(), ec);
}

inline const std::string& fuzzFolder() {
    std::string& folder = fuzzFolderPath();
    if (folder.empty()) {
        std::string t = (std::filesystem::temp_directory_path() / "viv-fuzz-XXXXXX").string();
        folder = ::mkdtemp(t.data());
        std::atexit(removeFuzzFolder);
    }
    return folder;
}

inline void clearFuzzFolder() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fuzzFolder(), ec))
        std::filesystem::remove_all(e, ec);
}

inline std::string writeFuzzFile(const std::string& name, const char* data, size_t size) {
    std::string path = fuzzFolder() + "/" + name;
    std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
    return path;
}
