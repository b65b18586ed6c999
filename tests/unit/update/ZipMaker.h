#pragma once
// Writes small zip archives for the tests, with any entry name and, when
// asked, an entry marked as a symbolic link.
#include <minizip/zip.h>

#include <string>
#include <vector>

namespace viv::testing {

struct ZipEntry {
    std::string name;
    std::string data;
    bool symlink = false;
    bool stored = false;  // no compression, so the bytes can be found in the file
};

inline bool makeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile z = zipOpen64(path.c_str(), 0);
    if (!z)
        return false;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 25, 1, 2011};  // 2011-02-25 12:30:00
        uLong madeBy = 0;
        if (e.symlink) {
            info.external_fa = static_cast<uLong>(0120777) << 16;
            madeBy = 3 << 8;  // Unix
        }
        if (zipOpenNewFileInZip4(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                 -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy,
                                 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(z);
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

}  // namespace viv::testing
