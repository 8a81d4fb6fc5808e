// What one frame costs, beside the least a frame can cost: clearing a buffer of the same size and
// copying it once. Every figure is the median time of one frame; the table at the end divides
// each by the floor at the same size, measured in the same run.
//
// Run on Qt's offscreen platform (the default here), the paint path ends in the backing store's
// image, which is what the xcb backing store hands to the X server.

#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "qvbrantol3f.h"

#include <QApplication>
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
void seedRandom(uint seed)
{
    qsrand(seed);
}
QT_WARNING_POP

// A saver window as "/s" makes it, at the given size, shown, with its timer stopped so that
// only the benchmark draws.
class Window
{
public:
    Window(QSize size, int mode)
        : widget(nullptr)
    {
        widget.findChild<QTimer *>()->stop();
        widget.setDrawMode(mode);
        widget.resize(size);
        widget.show();
        QApplication::processEvents();
        widget.drawFrame();
        widget.repaint();
        seedRandom(1);
    }

    bool ready(QSize size) { return widget.getImage()->size() == size; }

    QtBrantol widget;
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
    Window window(size, mode);
    if (!window.ready(size)) {
        state.SkipWithError("the window did not take the size");
        return;
    }
    for (auto _ : state)
        window.widget.drawFrame();
}

void paintFrame(benchmark::State &state, QSize size)
{
    Window window(size, 0);
    if (!window.ready(size)) {
        state.SkipWithError("the window did not take the size");
        return;
    }
    window.widget.drawFrame();
    for (auto _ : state)
        window.widget.repaint();
}

void drawAndPaintFrame(benchmark::State &state, QSize size, int mode)
{
    Window window(size, mode);
    if (!window.ready(size)) {
        state.SkipWithError("the window did not take the size");
        return;
    }
    for (auto _ : state) {
        window.widget.drawFrame();
        window.widget.repaint();
    }
}

// The same frame drawn the plain way, for comparison: the painter straight on the ARGB32 buffer,
// and the buffer painted over a cleared backing store as ARGB32.
void plainFrame(benchmark::State &state, QSize size, int mode)
{
    Window window(size, mode);
    if (!window.ready(size)) {
        state.SkipWithError("the window did not take the size");
        return;
    }
    QtBrantolProbe probe(&window.widget);
    QImage *frame = window.widget.getImage();
    QImage screen(size, QImage::Format_RGB32);
    screen.fill(Qt::black);
    const QImage &picture = *probe.picture();
    for (auto _ : state) {
        frame->fill(Qt::black);
        {
            QPainter painter(frame);
            const QRect r = window.widget.placeRect();
            painter.drawImage(QRectF(r.left(), r.top(), r.width(), r.height()), picture,
                QRectF(0, 0, picture.width(), picture.height()), Qt::AutoColor);
        }
        probe.setFrameCount(probe.frameCount() + 1);
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), window.widget.palette().window());
        painter.drawImage(QPointF(0, 0), *frame);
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
    preview->drawFrame();
    preview->repaint();
    for (auto _ : state) {
        preview->drawFrame();
        preview->repaint();
    }
}

QSize dialogPreviewSize()
{
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    return dialog.findChild<QtBrantol *>()->getImage()->size();
}

// Keeps every run's median time for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> medians;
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
                [size, mode](benchmark::State &state) { drawAndPaintFrame(state, size, mode); });
        }
        for (int mode = 0; mode < 4; ++mode) {
            add(std::string("plain drawn+shown/") + modeNames[mode] + "/" + at, floor,
                [size, mode](benchmark::State &state) { plainFrame(state, size, mode); });
        }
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
    std::printf("(dialog preview: %dx%d)\n", previewSize.width(), previewSize.height());
    for (const Row &row : rows) {
        const auto time = reporter.medians.find(row.name);
        const auto floor = reporter.medians.find(row.floor);
        if (time == reporter.medians.end() || floor == reporter.medians.end())
            continue;
        std::printf("%-34s %10.1f us  %6.2f x floor\n", row.name.c_str(), time->second,
            time->second / floor->second);
    }
    return 0;
}
