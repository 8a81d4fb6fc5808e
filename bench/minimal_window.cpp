// The least a process can do to show a frame of the screen's size 25 times a second with Qt's
// widgets: a full-screen window that clears one buffer and copies it to its backing store on
// every tick. bench/run-saver.sh measures it beside the saver.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

class MinimalWindow : public QWidget
{
public:
    MinimalWindow()
    {
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        connect(&timer, &QTimer::timeout, this, [this] {
            frame.fill(Qt::black);
            update();
        });
        timer.start(40);
    }

protected:
    void resizeEvent(QResizeEvent * /* event */) override
    {
        frame = QImage(size(), QImage::Format_RGB32);
        frame.fill(Qt::black);
    }

    void paintEvent(QPaintEvent * /* event */) override
    {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), frame);
    }

    void keyPressEvent(QKeyEvent * /* event */) override { close(); }

private:
    QImage frame;
    QTimer timer;
};

} // namespace

int main(int argc, char *argv[])
{
    // As the saver does: no OpenGL driver in a process that draws with the raster engine.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    MinimalWindow window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
    return QApplication::exec();
}
