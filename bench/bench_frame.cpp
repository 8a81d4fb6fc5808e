// What one frame costs, beside the least a frame can cost: clearing a buffer of the same size and
// copying it once. Every figure is the median time of one frame; the table at the end divides
// each by the floor at the same size, measured in the same run.
//
// A frame is shown by rendering the widget's paint handler into an RGB32 image of the widget's
// size, held by the benchmark: the paint device a raster backing store hands to the paint
// handler, without the platform plugin's own bookkeeping and copies, which differ from one
// platform, version and machine to the next. The project's path and the plain one are shown
// through the same kind of target. The platform's own path (repaint() into its backing store) is
// measured apart, and so is the earlier comparison with plain drawing into a free-standing image,
// which was not like for like.

#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "qvbrantol3f.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void seedRandom(uint seed) { qsrand(seed); }
QT_WARNING_POP

// The same frame drawn and painted the plain way: the painter straight on the ARGB32 buffer, and
// the buffer painted as ARGB32 over the window's background, which the toolkit fills first.
class PlainBrantol : public QtBrantol
{
public:
    explicit PlainBrantol(QWidget *parent)
        : QtBrantol(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    void drawFrame() override
    {
        QtBrantolProbe probe(this);
        QImage *frame = getImage();
        const QImage &source = *probe.picture();
        frame->fill(Qt::black);
        {
            QPainter painter(frame);
            const QRect r = placeRect();
            painter.drawImage(QRectF(r.left(), r.top(), r.width(), r.height()), source,
                QRectF(0, 0, source.width(), source.height()), Qt::AutoColor);
        }
        probe.setFrameCount(probe.frameCount() + 1);
        emit drawEvent(frame);
    }

protected:
    void paintEvent(QPaintEvent * /* event */) override
    {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), *getImage());
    }
};

// A saver window as "/s" makes it, at the given size, shown, with its timer stopped so that
// only the benchmark draws, and the image it is shown into.
template <class Widget> class Window
{
public:
    Window(QSize size, int mode)
        : widget(nullptr)
        , target(size, QImage::Format_RGB32)
    {
        widget.template findChild<QTimer *>()->stop();
        widget.setDrawMode(mode);
        widget.resize(size);
        widget.show();
        QApplication::processEvents();
        // Touched once before the clock runs: the first touch of fresh pages costs more than a
        // frame.
        target.fill(Qt::white);
        widget.drawFrame();
        widget.repaint();
        seedRandom(1);
    }

    // The paint handler into the target, as the toolkit paints a top-level window into its
    // backing store's image.
    void show() { widget.render(&target); }

    // Empty when the window is fit to be measured: its buffer has the size asked for, and what
    // the paint handler leaves in the target is the frame as drawn. Checked once, off the clock,
    // so that a figure never stands for a frame that was not shown.
    const char *fault(QSize size)
    {
        if (widget.getImage()->size() != size)
            return "the window did not take the size";
        widget.drawFrame();
        target.fill(Qt::white);
        show();
        if (target != frameAsShown())
            return "the target does not hold the frame";
        return nullptr;
    }

    // The same check on the platform's backing store, after a repaint(). Its image is cleared
    // first: frames in Fixed mode are all alike, and the last one would pass for the new one.
    const char *platformFault(QSize size)
    {
        if (widget.getImage()->size() != size)
            return "the window did not take the size";
        QBackingStore *store = widget.backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return "the platform's backing store holds no image";
        QImage *storeImage = static_cast<QImage *>(device);
        widget.drawFrame();
        storeImage->fill(Qt::white);
        widget.repaint();
        // Compared as RGB32: the xcb backing store, for one, holds ARGB32_Premultiplied, which
        // has the same bytes for opaque pixels.
        const QImage shown = storeImage->copy(widget.rect());
        if (shown.convertToFormat(QImage::Format_RGB32) != frameAsShown())
            return "the backing store does not hold the frame";
        return nullptr;
    }

    // Every pixel of a frame is opaque: shown, it has the buffer's very bytes.
    QImage frameAsShown() { return widget.getImage()->convertToFormat(QImage::Format_RGB32); }

    Widget widget;
    QImage target;
};

void floorFrame(benchmark::State &state, QSize size)
{
    // Touched once before the clock runs: the first touch of fresh pages costs more than a frame.
    QImage frame(size, QImage::Format_ARGB32);
    QImage screen(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    screen.fill(Qt::black);
    for (auto _ : state) {
        frame.fill(Qt::black);
        std::memcpy(screen.bits(), frame.constBits(), size_t(frame.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

void drawFrame(benchmark::State &state, QSize size, int mode)
{
    Window<QtBrantol> window(size, mode);
    if (const char *fault = window.fault(size)) {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state)
        window.widget.drawFrame();
}

void paintFrame(benchmark::State &state, QSize size)
{
    Window<QtBrantol> window(size, 0);
    if (const char *fault = window.fault(size)) {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state)
        window.show();
}

template <class Widget> void drawAndShowFrame(benchmark::State &state, QSize size, int mode)
{
    Window<Widget> window(size, mode);
    if (const char *fault = window.fault(size)) {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state) {
        window.widget.drawFrame();
        window.show();
    }
}

// The platform's own path: repaint() into the backing store of whichever platform plugin runs.
void platformPaintFrame(benchmark::State &state, QSize size)
{
    Window<QtBrantol> window(size, 0);
    if (const char *fault = window.platformFault(size)) {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state)
        window.widget.repaint();
}

void platformDrawAndPaintFrame(benchmark::State &state, QSize size, int mode)
{
    Window<QtBrantol> window(size, mode);
    if (const char *fault = window.platformFault(size)) {
        state.SkipWithError(fault);
        return;
    }
    for (auto _ : state) {
        window.widget.drawFrame();
        window.widget.repaint();
    }
}

// The earlier comparison, kept to show what it measured: the plain frame painted with a painter
// of its own into a free-standing image, against the project's frame through the platform.
void plainIntoFreeImage(benchmark::State &state, QSize size, int mode)
{
    Window<PlainBrantol> window(size, mode);
    if (const char *fault = window.fault(size)) {
        state.SkipWithError(fault);
        return;
    }
    QImage &screen = window.target;
    PlainBrantol &widget = window.widget;
    auto present = [&screen, &widget] {
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), widget.palette().window());
        painter.drawImage(QPointF(0, 0), *widget.getImage());
    };
    widget.drawFrame();
    screen.fill(Qt::white);
    present();
    if (screen != window.frameAsShown()) {
        state.SkipWithError("the free image does not hold the frame");
        return;
    }
    for (auto _ : state) {
        widget.drawFrame();
        present();
    }
}

// The configuration dialog's preview: a frame, its credits and the paint, at the size the
// dialog gives its preview.
void dialogFrame(benchmark::State &state)
{
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    QtBrantol *preview = dialog.findChild<QtBrantol *>();
    preview->findChild<QTimer *>()->stop();
    QImage target(preview->size(), QImage::Format_RGB32);
    target.fill(Qt::white);
    preview->drawFrame();
    preview->render(&target);
    if (target != preview->getImage()->convertToFormat(QImage::Format_RGB32)) {
        state.SkipWithError("the target does not hold the preview's frame");
        return;
    }
    for (auto _ : state) {
        preview->drawFrame();
        preview->render(&target);
    }
}

QSize dialogPreviewSize()
{
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    return dialog.findChild<QtBrantol *>()->getImage()->size();
}

// Keeps every run's median time for the table of ratios, and which benchmarks failed. Without
// colours, so that a run's output kept in a file reads plainly.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            if (run.error_occurred)
                errors[name] = run.error_message;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> medians;
    std::map<std::string, std::string> errors;
};

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

const char *const modeNames[] = { "Fixed", "Jump", "Move", "Stretch" };

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Repetitions of all the benchmarks interleaved at random, so that a passing load on the
    // machine weighs on the floor as much as on the frames; flags given on the command line win.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int argumentCount = int(arguments.size());
    benchmark::Initialize(&argumentCount, arguments.data());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvBrantol Qt");

    struct Row
    {
        std::string name;
        std::string floor;
    };
    std::vector<Row> rows;
    auto add = [&rows](const std::string &name, const std::string &floor, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
        rows.push_back({ name, floor });
    };

    for (const QSize size : { QSize(1920, 1080), QSize(3840, 2160) }) {
        const std::string at = sizeName(size);
        const std::string floor = "floor/" + at;
        add(floor, floor, [size](benchmark::State &state) { floorFrame(state, size); });
        for (int mode = 0; mode < 4; ++mode) {
            add(std::string("drawFrame/") + modeNames[mode] + "/" + at, floor,
                [size, mode](benchmark::State &state) { drawFrame(state, size, mode); });
        }
        add("paint/" + at, floor, [size](benchmark::State &state) { paintFrame(state, size); });
        for (int mode = 0; mode < 4; ++mode) {
            add(std::string("drawn+shown/") + modeNames[mode] + "/" + at, floor,
                [size, mode](
                    benchmark::State &state) { drawAndShowFrame<QtBrantol>(state, size, mode); });
        }
        for (int mode = 0; mode < 4; ++mode) {
            add(std::string("plain drawn+shown/") + modeNames[mode] + "/" + at, floor,
                [size, mode](benchmark::State &state) {
                    drawAndShowFrame<PlainBrantol>(state, size, mode);
                });
        }
        add("platform paint/" + at, floor,
            [size](benchmark::State &state) { platformPaintFrame(state, size); });
        add("platform drawn+shown/Fixed/" + at, floor,
            [size](benchmark::State &state) { platformDrawAndPaintFrame(state, size, 0); });
        add("plain into free image/Fixed/" + at, floor,
            [size](benchmark::State &state) { plainIntoFreeImage(state, size, 0); });
    }
    const QSize previewSize = dialogPreviewSize();
    add("floor/dialog preview", "floor/dialog preview",
        [previewSize](benchmark::State &state) { floorFrame(state, previewSize); });
    add("dialog drawn+shown", "floor/dialog preview",
        [](benchmark::State &state) { dialogFrame(state); });

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedian time of one frame, and its ratio to the floor at the same size\n");
    std::printf("(platform: %s; dialog preview: %dx%d)\n",
        qPrintable(QGuiApplication::platformName()), previewSize.width(), previewSize.height());
    int failed = 0;
    for (const Row &row : rows) {
        const auto error = reporter.errors.find(row.name);
        if (error != reporter.errors.end()) {
            std::printf("%-38s FAILED: %s\n", row.name.c_str(), error->second.c_str());
            ++failed;
            continue;
        }
        const auto time = reporter.medians.find(row.name);
        const auto floor = reporter.medians.find(row.floor);
        if (time == reporter.medians.end())
            continue;
        if (floor == reporter.medians.end()) {
            std::printf(
                "%-38s %10.1f us  (no floor in this run)\n", row.name.c_str(), time->second);
            continue;
        }
        std::printf("%-38s %10.1f us  %6.2f x floor\n", row.name.c_str(), time->second,
            time->second / floor->second);
    }
    if (failed > 0)
        return 1;
    return 0;
}
