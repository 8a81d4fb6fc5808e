#ifndef FLAGPICTURES_H
#define FLAGPICTURES_H

class QImage;

// The flag button pictures, 1 to 7: United Kingdom, Galicia, Spain, France, Germany, Italy,
// Portugal. Each is 28 pixels wide and 18 or 17 high, with an alpha channel.
QImage drawFlagPicture(int number);

#endif // FLAGPICTURES_H
