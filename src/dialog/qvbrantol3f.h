/*
 * Declares the settings dialog that main shows, without a parent, when the saver is started with
 * neither /s nor /p; it keeps a QtBrantol as its preview.
 */
#ifndef QVBRANTOL3F_H
#define QVBRANTOL3F_H

#include <QDialog>
#include <QString>

class QImage;
class QtBrantol;

class qvBrantol3F : public QDialog
{
    Q_OBJECT

public:
    explicit qvBrantol3F(QWidget *parent);
    ~qvBrantol3F() override;

    void paintCredits(QImage *_pImage);

private slots:
    void slotButton1();
    void slotButton2();
    void slotButton3();
    void slotButton4();
    void slotButton5();
    void slotButton6();
    void slotButton7();
    void slotCancel();
    void slotComboBox21(const int &_iIndex);
    void slotBrantol(QImage *);
    void slotOk();

private:
    // Gives qvBrantol3FProbe access to the private members below.
    friend class qvBrantol3FProbe;

    void showLanguage(int _iLanguage);

    QString titleLine;
    QString subtitleLine;
    QtBrantol *preview;
};

#endif // QVBRANTOL3F_H
