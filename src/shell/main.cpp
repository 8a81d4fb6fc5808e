#include "platform.h"
#include "qvbrantol1f.h"
#include "qvbrantol2f.h"
#include "qvbrantol3f.h"

#include <QApplication>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int runSaver()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::vector<qvBrantol1F *> windows;
    for (int i = 0; i < screens.size(); ++i)
        windows.push_back(new qvBrantol1F(nullptr));

    for (int i = 0; i < screens.size(); ++i) {
        qvBrantol1F *window = windows[i];
        QScreen *screen = screens.at(i);
        window->setGeometry(screen->geometry());
        // Screens of separate X displays all start at (0, 0): the geometry alone would put
        // every window on the first one.
        window->winId();
        if (window->windowHandle()->screen() != screen)
            window->windowHandle()->setScreen(screen);
        window->showFullScreen();
    }

    const int result = QApplication::exec();

    for (int i = int(windows.size()) - 1; i >= 0; --i)
        delete windows[i];
    return result;
}

// A preview that no host holds could be closed by nothing: a handle that names no window ends
// the run before any window is made, and so does a host that goes while the preview starts.
int runPreview(const QStringList &arguments)
{
    if (arguments.size() < 3) {
        std::fprintf(stderr, "qvBrantol: /p needs the decimal handle of the host window\n");
        return 2;
    }
    bool converted = false;
    const int id = arguments.at(2).toInt(&converted, 10);
    NativeWindow host = Platform::nativeWindow(std::uintptr_t(std::intptr_t(id)));
    if (!converted || id == 0 || !Platform::isWindow(host)) {
        std::fprintf(stderr, "qvBrantol: no host window with the handle \"%s\"\n",
            qPrintable(arguments.at(2)));
        return 2;
    }

    std::unique_ptr<qvBrantol2F> preview(new qvBrantol2F(&host, nullptr));
    const auto inHost = [&preview, host] {
        return Platform::isWindow(host)
            && Platform::isChildOf(Platform::nativeWindow(preview->winId()), host);
    };
    bool placed = inHost();
    if (placed) {
        preview->show();
        placed = inHost();
    }
    if (!placed) {
        std::fprintf(stderr,
            "qvBrantol: the preview could not be placed in the host window \"%s\"\n",
            qPrintable(arguments.at(2)));
        return 2;
    }
    // The host's end closes the preview, but a close that comes before the event loop runs
    // cannot end the loop: look once more as soon as it runs.
    QTimer::singleShot(0, preview.get(), [&preview] {
        if (!preview->isVisible())
            QCoreApplication::quit();
    });
    return QApplication::exec();
}

int runConfiguration()
{
    qvBrantol3F dialog(nullptr);
    dialog.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's X11 platform aborts without a display, with advice to reinstall the application.
    if (!Platform::displayAvailable(argc, argv)) {
        std::fprintf(
            stderr, "qvBrantol: no X display to connect to; set DISPLAY to a running X server\n");
        return 1;
    }

    // Every window here is drawn by the raster engine. Left to itself, Qt's X11 platform loads
    // the OpenGL driver at start-up, some 50 MB of resident memory that nothing uses.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvBrantol Qt");
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = argc <= 1 ? QString() : arguments.value(1).toLower();

    int result;
    if (mode == QLatin1String("/s"))
        result = runSaver();
    else if (mode == QLatin1String("/p"))
        result = runPreview(arguments);
    else
        result = runConfiguration();
    return result;
}
