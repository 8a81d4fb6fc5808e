#ifndef RANDOMSEQUENCE_H
#define RANDOMSEQUENCE_H

#include <QVector>
#include <QtGlobal>

// The animation widgets draw their points from the toolkit's one generator per thread. A test
// seeds it, reads the values that are coming, and seeds it again, so that it knows what the
// widget's next draws will be without fixing any value by hand.
class RandomSequence
{
public:
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    static void seed(uint value) { qsrand(value); }
    static int next() { return qrand(); }
    QT_WARNING_POP

    // The next count values after seeding with value; the generator is left freshly seeded.
    static QVector<int> upcoming(uint value, int count)
    {
        seed(value);
        QVector<int> values;
        for (int i = 0; i < count; ++i)
            values.append(next());
        seed(value);
        return values;
    }
};

#endif // RANDOMSEQUENCE_H
