#ifndef ICONPICTURE_H
#define ICONPICTURE_H

class QString;

// Writes the application's Windows icon: the sign at 16, 32, 48 and 256 pixels in one file.
bool saveIconPicture(const QString &path);

#endif // ICONPICTURE_H
