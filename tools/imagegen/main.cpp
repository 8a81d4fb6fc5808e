/*
 * Command-line tool that renders the sign, the Windows icon and the seven flag pictures, and
 * writes them under the resources folder given as its only argument.
 */
#include "flagpictures.h"
#include "iconpicture.h"
#include "signpicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

namespace {

bool save(const QImage &image, const QString &path)
{
    const bool saved = image.save(path, "PNG");
    QTextStream(saved ? stdout : stderr) << (saved ? "wrote " : "cannot write ") << path << '\n';
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Argument 0 is the program itself, so exactly one folder must follow; any other count exits
    // with 2.
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: imagegen <resources folder>\n";
        return 2;
    }
    const QDir resources(args.at(1));
    bool ok = save(drawSignPicture(300), resources.filePath("Images/qvBrantol.png"));
    // The call comes before && ok, so every file is still tried after a failure.
    ok = saveIconPicture(resources.filePath("windows/qvBrantol.ico")) && ok;
    for (int number = 1; number <= 7; ++number)
        ok = save(drawFlagPicture(number),
                 resources.filePath(QString("Images/flag%1.png").arg(number)))
            && ok;
    // Exits with 1 if any file could not be written.
    return ok ? 0 : 1;
}
