/*
 * Copies or moves items into a folder by handing them to TransferFiles with a callback for name
 * clashes. The callback puts the question to the hook, or to a message box when the hook is empty,
 * and turns the answer into Replace or Skip.
 */
#include "ShellFileOperation.h"

#include "FileTransfer.h"
#include "PlatformServices.h"
#include "WideString.h"

namespace win {

namespace {
constexpr unsigned kMbYesNo = 4;
constexpr int kIdYes = 6;

bool AskWithMessageBox(const std::string& source, const std::string& target) {
  const std::wstring text = L"\"" + Utf8ToWide(target.c_str()) + L"\" is already there. Replace it with \"" +
                            Utf8ToWide(source.c_str()) + L"\"?";
  return PlatformMessageBox(text, kMbYesNo) == kIdYes;
}
}  // namespace

std::function<bool(const std::string& source, const std::string& target)>& ShellReplaceQuestion() {
  static std::function<bool(const std::string&, const std::string&)> question;
  return question;
}

int ShellFileOperation(unsigned operation, const std::vector<std::string>& sources, const std::string& folder) {
  // Held by reference, which the lambda may use because the hook is a static.
  const auto& question = ShellReplaceQuestion();
  const ClashQuestion clash = [&](const std::string& source, const std::string& target, bool) {
    const bool replace = question ? question(source, target) : AskWithMessageBox(source, target);
    return replace ? ClashAnswer::Replace : ClashAnswer::Skip;
  };
  // Any operation other than kFoMove is carried out as a copy.
  return TransferFiles(sources, folder, operation == kFoMove, clash) ? 0 : kShellOperationIncomplete;
}

}  // namespace win
