#pragma once

#include "data/LoginPrompt.h"

#include <QDialog>

class QLineEdit;
class QDialogButtonBox;

// The login prompt of the connection ("Tavik Login"): login name and
// password, prefilled from the parameter list. Nothing typed is remembered.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    QString userName() const;
    void setUserName(const QString &name);
    QString password() const;
    void setPassword(const QString &password);

    QLineEdit *userNameEdit() const { return m_userName; }
    QLineEdit *passwordEdit() const { return m_password; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    // Asks for the login in a modal dialog, prefilled with userName and
    // password. Without a widget application the login counts as cancelled.
    static LoginAnswer prompt(const QString &userName, const QString &password);

private:
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QDialogButtonBox *m_buttons;
};

// Makes the dialog the connection's login prompt.
void installLoginDialog();
