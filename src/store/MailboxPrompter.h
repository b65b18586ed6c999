#pragma once
// What the mailbox operations need from whoever shows them: messages,
// yes/no questions and the password prompt. The mailbox window implements it
// with dialogs; tests script it.
#include <optional>
#include <string>

namespace viv::store {

enum class MessageIcon { Information, Question, Stop };

class MailboxPrompter {
  public:
    virtual ~MailboxPrompter() = default;
    virtual void show(const std::string& text, MessageIcon icon) = 0;
    // A Yes/No question with No as the default; true for Yes.
    virtual bool ask(const std::string& text, MessageIcon icon) = 0;
    // The "Password" dialog with this prompt; nullopt when cancelled.
    virtual std::optional<std::string> askPassword(const std::string& prompt) = 0;
};

}  // namespace viv::store
