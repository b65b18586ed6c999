#pragma once
// The four fields of a compose window.
#include <string>

namespace viv::composer {

struct ComposeForm {
    std::string to;
    std::string subject;
    std::string attach;
    std::string body;
    bool empty() const { return to.empty() && subject.empty() && attach.empty() && body.empty(); }
};

}  // namespace viv::composer
