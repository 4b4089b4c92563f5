#include "data/LoginPrompt.h"

namespace {
LoginPromptFunction &installed()
{
    static LoginPromptFunction prompt;
    return prompt;
}
}

void setLoginPrompt(LoginPromptFunction prompt)
{
    installed() = std::move(prompt);
}

LoginAnswer askLogin(const QString &userName, const QString &password)
{
    // A copy: the prompt may install another while it runs.
    const LoginPromptFunction prompt = installed();
    return prompt ? prompt(userName, password) : LoginAnswer();
}
