#include "app/Application.h"

#include "core/AppError.h"
#include "core/Guard.h"
#include "core/MessageSink.h"
#include "core/Termination.h"

#include <QMessageBox>

namespace {
class MessageBoxSink : public MessageSink
{
public:
    void showMessage(const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
        box.exec();
    }
};

}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zurivedur2"));
    setApplicationVersion(programVersion());
    // Desktop shells match the window to zurivedur2.desktop by this name.
    setDesktopFileName(QStringLiteral("zurivedur2"));
    setWindowIcon(programIcon());
    // While a message box explains a failure, the requested end waits for its OK.
    Termination::setDeferWhile([] {
        return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
    });
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // The last stand: every handler of ours stops its own errors (Guard), so
    // nothing should arrive here through Qt's frames.
    bool result = false;
    Guard::run([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void Application::reportError(const QString &text)
{
    Guard::report(text);
}

void Application::runGuarded(const std::function<void()> &code)
{
    Guard::run(code);
}

void installMessageBoxSink()
{
    static MessageBoxSink sink;
    setMessageSink(&sink);
}

QString programVersion()
{
    return QStringLiteral(ZURIVEDUR2_VERSION);
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zurivedur2-%1.png").arg(size), QSize(size, size));
    return icon;
}
