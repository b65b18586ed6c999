/*
 * Turns a clicked URL into one of three actions: mailto goes through the hand-off parser with its
 * attachments dropped, and http or https passes only when no byte in it is a blank, a control
 * character or DEL.
 */
#include "composer/LinkAction.h"

#include "base/Strings.h"
#include "composer/Handoff.h"

namespace viv::composer {

LinkAction linkActionFor(std::string_view url) {
    LinkAction action;
    if (istartsWith(url, "mailto:")) {
        action.kind = LinkKind::Compose;
        // substr(7) drops the seven characters of "mailto:", whatever their case.
        action.form = parseHandoffText(mailtoHandoffText(url.substr(7)));
        action.form.attach.clear();
        return action;
    }
    if (!istartsWith(url, "http://") && !istartsWith(url, "https://"))
        return action;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return action;
    }
    action.kind = LinkKind::Browser;
    action.url = std::string(url);
    return action;
}

}  // namespace viv::composer
