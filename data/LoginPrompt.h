#pragma once

#include <QString>
#include <functional>

// What the user answered to the login prompt.
struct LoginAnswer
{
    bool accepted = false;
    QString userName;
    QString password;
};

// Asks the user for a login, prefilled with userName and password. The
// connection asks when its LoginPrompt is on; the program installs its
// dialog at start-up. Nothing installed: the login counts as cancelled.
using LoginPromptFunction = std::function<LoginAnswer(const QString &userName, const QString &password)>;

// An empty function removes the prompt.
void setLoginPrompt(LoginPromptFunction prompt);
LoginAnswer askLogin(const QString &userName, const QString &password);
