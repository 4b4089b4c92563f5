/*
 * Builds the login form and offers it to the data layer as a plain function. Each call of prompt()
 * makes its own dialog, prefills it, runs it modally and copies the fields out only after OK, so
 * nothing carries over to the next call.
 */
#include "app/LoginDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent),
      m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Tavik Login"));
    setObjectName(QStringLiteral("FDGUIxLoginDialog1"));
    m_userName->setObjectName(QStringLiteral("userName"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_userName->setMinimumWidth(220);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    // Created without a parent: addLayout() below hands it to the dialog's main layout, which then
    // owns it.
    auto *form = new QFormLayout;
    form->addRow(tr("Användarenamn"), m_userName);
    form->addRow(tr("Lösenord"), m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString LoginDialog::userName() const
{
    return m_userName->text();
}

void LoginDialog::setUserName(const QString &name)
{
    m_userName->setText(name);
}

QString LoginDialog::password() const
{
    return m_password->text();
}

void LoginDialog::setPassword(const QString &password)
{
    m_password->setText(password);
}

LoginAnswer LoginDialog::prompt(const QString &userName, const QString &password)
{
    // The cast gives null for a plain QCoreApplication and for no application at all; in both
    // cases no widget may be created.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};

    LoginDialog dialog(QApplication::activeWindow());
    dialog.setUserName(userName);
    dialog.setPassword(password);
    // Typing starts in the password field once a name is known, even when a password is prefilled
    // too.
    if (userName.isEmpty())
        dialog.m_userName->setFocus();
    else
        dialog.m_password->setFocus();
    // A caller may be showing the wait cursor; the user needs a pointer here.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow goes on top of the caller's cursor, and the restore
    // after exec() uncovers that again. Both ends test the same flag, so pushes and pops stay
    // paired.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    LoginAnswer result;
    result.accepted = dialog.exec() == QDialog::Accepted;
    if (busy)
        QApplication::restoreOverrideCursor();
    if (result.accepted) {
        result.userName = dialog.userName();
        result.password = dialog.password();
    }
    return result;
}

void installLoginDialog()
{
    setLoginPrompt(&LoginDialog::prompt);
}
