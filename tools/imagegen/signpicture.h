#ifndef SIGNPICTURE_H
#define SIGNPICTURE_H

class QImage;

// The prohibition sign: a red ring and bar over a lit cigarette, on black.
QImage drawSignPicture(int size);

#endif // SIGNPICTURE_H
