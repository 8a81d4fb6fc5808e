/*
 * Declares the full-screen saver window, a QtBrantol that ends the run on a key, a click or a run
 * of mouse moves.
 */
#ifndef QVBRANTOL1F_H
#define QVBRANTOL1F_H

#include "qtbrantol.h"

class qvBrantol1F : public QtBrantol
{
    Q_OBJECT

public:
    explicit qvBrantol1F(QWidget *parent);
    ~qvBrantol1F() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Lets qvBrantol1FProbe reach moveCount, the only private member.
    friend class qvBrantol1FProbe;

    // Mouse moves over all saver windows together; never reset.
    static quint8 moveCount;
};

#endif // QVBRANTOL1F_H
