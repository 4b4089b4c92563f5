#pragma once

#include <QDialog>
#include <functional>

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

    struct Result
    {
        bool accepted = false;
        QString userName;
        QString password;
    };
    // Replaces the modal dialog in prompt(), e.g. in tests; an empty function
    // restores the dialog.
    using Hook = std::function<Result(const QString &userName, const QString &password)>;
    static void setHook(Hook hook);

    // Asks for the login, prefilled with userName and password. Without a
    // widget application (and without a hook) the login counts as cancelled.
    static Result prompt(const QString &userName, const QString &password);

private:
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QDialogButtonBox *m_buttons;
};
