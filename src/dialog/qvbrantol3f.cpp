/*
 * A configuration dialog: seven flag buttons pick the language of the credit lines, a preview
 * widget animates the darkened picture with the credits painted over each frame, a list picks the
 * draw mode, and OK writes that mode to the preview's settings file. The credits reach the frame
 * through the preview's drawEvent, which drawFrame emits after drawing, so they are painted again
 * on every tick. The dialog's size is fixed at five by four logical inches.
 */
#include "qvbrantol3f.h"

#include "qtbrantol.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

namespace {

const char authorName[] = "A. N. Author";

// Two credit lines in one language; the table's order must match the flag buttons, since
// showLanguage indexes it by button.
struct CreditLanguage
{
    const char *title;
    const char *subtitle;
};

// One pair per flag button, in the buttons' order. UTF-8, accents precomposed.
const CreditLanguage creditLanguages[] = {
    { "Civil engineer", "Fluid mechanics and computational science" },
    { "Enxeñeiro de camiños, canais e portos", "Mecánica de fluidos e ciencia computacional" },
    { "Ingeniero de caminos, canales y puertos", "Mecánica de fluidos y ciencia computacional" },
    { "Ingénieur civil", "La mécanique des fluides et la science informatique" },
    { "Bauingenieur", "Flüssig Mechaniks und Wissenschaftlich Rechnen" },
    { "Ingegnere civile", "Meccanica dei fluidi e informatica" },
    { "Engenheiro de estradas, canais e portos", "Mecânica dos Fluidos e ciência da computação" },
};

} // namespace

qvBrantol3F::qvBrantol3F(QWidget *parent)
    : QDialog(parent)
{
    // The credits start in the table's first language, before any flag is clicked.
    titleLine = QString::fromUtf8(creditLanguages[0].title);
    subtitleLine = QString::fromUtf8(creditLanguages[0].subtitle);

    // Element i is the slot of button i, and slotButtonN shows entry N-1 of creditLanguages, so
    // slots, buttons, flag images and table entries line up by index.
    static const char *const flagSlots[] = {
        SLOT(slotButton1()),
        SLOT(slotButton2()),
        SLOT(slotButton3()),
        SLOT(slotButton4()),
        SLOT(slotButton5()),
        SLOT(slotButton6()),
        SLOT(slotButton7()),
    };
    QPushButton *flagButtons[7];
    for (int i = 0; i < 7; ++i) {
        flagButtons[i] = new QPushButton(this);
        flagButtons[i]->setCursor(QCursor(Qt::PointingHandCursor));
        const QImage flag(QString(":/Images/flag%1.png").arg(i + 1));
        flagButtons[i]->setIcon(QIcon(QPixmap::fromImage(flag)));
        connect(flagButtons[i], SIGNAL(clicked()), this, flagSlots[i]);
    }

    auto *previewBox = new QGroupBox(this);
    previewBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preview = new QtBrantol(previewBox);
    // Halves every colour channel of the picture, so the white credits stand out over it.
    preview->darkenPicture();
    // The timer runs drawFrame, which emits drawEvent, and only then update(), so the credits are
    // on each frame before it is shown.
    connect(preview, SIGNAL(drawEvent(QImage *)), this, SLOT(slotBrantol(QImage *)));
    auto *previewLayout = new QGridLayout(previewBox);
    previewLayout->addWidget(preview);

    auto *modeBox = new QGroupBox(this);
    auto *modeLabel = new QLabel("Draw mode:", modeBox);
    auto *modeList = new QComboBox(modeBox);
    modeList->addItem("Fixed");
    modeList->addItem("Jump");
    modeList->addItem("Move");
    modeList->addItem("Stretch");
    // Selected before the connection exists: opening the dialog must not call the slot.
    modeList->setCurrentIndex(preview->getDrawMode());
    connect(modeList, SIGNAL(currentIndexChanged(const int &)), this,
        SLOT(slotComboBox21(const int &)));
    auto *modeLayout = new QGridLayout(modeBox);
    modeLayout->addWidget(modeLabel);
    modeLayout->addWidget(modeList);

    auto *buttonBox = new QDialogButtonBox(this);
    buttonBox->addButton(QDialogButtonBox::Cancel);
    buttonBox->addButton(QDialogButtonBox::Ok);
    QPushButton *cancelButton = buttonBox->button(QDialogButtonBox::Cancel);
    cancelButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(slotCancel()));
    QPushButton *okButton = buttonBox->button(QDialogButtonBox::Ok);
    okButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(okButton, SIGNAL(clicked()), this, SLOT(slotOk()));

    auto *layout = new QGridLayout(this);
    for (int i = 0; i < 7; ++i)
        layout->addWidget(flagButtons[i], 0, i);
    // The preview, the mode box and the buttons each span all seven flag columns.
    layout->addWidget(previewBox, 1, 0, 1, 7);
    layout->addWidget(modeBox, 2, 0, 1, 7);
    layout->addWidget(buttonBox, 3, 0, 1, 7);

    adjustSize();
    // At 96 dpi, five by four logical inches are 480 by 384 pixels.
    setFixedWidth(5 * logicalDpiX());
    setFixedHeight(4 * logicalDpiY());
}

qvBrantol3F::~qvBrantol3F() = default;

void qvBrantol3F::paintCredits(QImage *_pImage)
{
    // A preview without area has a null buffer, on which no painter can be opened.
    if (!_pImage || _pImage->isNull())
        return;
    // Every measure follows the vertical logical DPI; at 96 dpi, m is 19 and s is 24, so the top
    // lines start at y 19, 67, 115 and 139, and the last line ends 19 pixels above the bottom.
    const int d = logicalDpiY();
    const int w = _pImage->width();
    const int h = _pImage->height();
    const int m = d / 5;
    const int s = d / 4;
    const int x = w / 2;
    // The rectangles have zero size and do not clip, so each line is centred on x and either hangs
    // below its y or ends at it.
    const int topFlags = Qt::TextDontClip | Qt::AlignTop | Qt::AlignHCenter;
    const int bottomFlags = Qt::TextDontClip | Qt::AlignBottom | Qt::AlignHCenter;

    QPainter painter(_pImage);
    painter.setPen(QColor(Qt::white));
    QFont font(painter.font());
    font.setFamily("Times new roman");
    font.setPointSize(d / 6);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(x, m, 0, 0), topFlags, QCoreApplication::applicationName());

    font.setPointSize(d / 8);
    painter.setFont(font);
    painter.drawText(QRect(x, m + 2 * s, 0, 0), topFlags, authorName);
    painter.drawText(QRect(x, m + 4 * s, 0, 0), topFlags, titleLine);
    painter.drawText(QRect(x, m + 5 * s, 0, 0), topFlags, subtitleLine);
    painter.drawText(QRect(x, h - m, 0, 0), bottomFlags, tr("contact@example.org"));
}

void qvBrantol3F::showLanguage(int _iLanguage)
{
    // _iLanguage must be 0 to 6; only the seven flag slots call this, each with its own index.
    titleLine = QString::fromUtf8(creditLanguages[_iLanguage].title);
    subtitleLine = QString::fromUtf8(creditLanguages[_iLanguage].subtitle);
    // Draw the frame now, so the new lines show without waiting for the next tick.
    preview->drawFrame();
    paintCredits(preview->getImage());
    // Schedules a paint, so the redrawn frame shows before the next timer tick.
    preview->update();
}

void qvBrantol3F::slotButton1() { showLanguage(0); }

void qvBrantol3F::slotButton2() { showLanguage(1); }

void qvBrantol3F::slotButton3() { showLanguage(2); }

void qvBrantol3F::slotButton4() { showLanguage(3); }

void qvBrantol3F::slotButton5() { showLanguage(4); }

void qvBrantol3F::slotButton6() { showLanguage(5); }

void qvBrantol3F::slotButton7() { showLanguage(6); }

void qvBrantol3F::slotCancel() { reject(); }

// The index equals the draw mode, as the items are added in mode order; the preview uses it from
// its next frame on, and only OK saves it.
void qvBrantol3F::slotComboBox21(const int &_iIndex) { preview->setDrawMode(_iIndex); }

void qvBrantol3F::slotBrantol(QImage *_pImage) { paintCredits(_pImage); }

void qvBrantol3F::slotOk()
{
    // A screen saver often sits in a folder the user may not write to: say so rather than
    // close as if the mode had been saved.
    if (!preview->writeSettings()) {
        // The path gets a paragraph of its own: wrapping the sentence must not split it.
        QMessageBox message(QMessageBox::Warning, QCoreApplication::applicationName(),
            "The draw mode was not saved: the settings file could not be written.", QMessageBox::Ok,
            this);
        message.setInformativeText(QDir::toNativeSeparators(preview->getSettingsPath()));
        message.exec();
    }
    // The dialog closes even when saving failed.
    accept();
}
