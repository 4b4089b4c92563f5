#include "Application.h"

#include "AppError.h"
#include "MessageSink.h"
#include "Termination.h"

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

template <typename F>
bool guarded(F &&code)
{
    try {
        code();
        return true;
    } catch (const AbortError &) {
        // silent by design
    } catch (const AppError &e) {
        Application::reportError(e.message());
    } catch (const std::exception &e) {
        Application::reportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Application::reportError(QStringLiteral("Unknown error"));
    }
    return false;
}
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
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void Application::reportError(const QString &text)
{
    showMessage(text);
}

void Application::runGuarded(const std::function<void()> &code)
{
    guarded(code);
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
