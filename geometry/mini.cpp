/*
 * Seeds the caller's generator and shapes its integers into uniform and near-normal values.
 */
#include "geometry/mini.h"

#include <unistd.h>

void miniSetSeedMode(MiniRandom& random, int mode) { random.SetSeedMode(mode); }

void miniSeed(MiniRandom& random) {
    if (random.GetSeedMode() == 1) {
        random.Srand(42);
        return;
    }
    if (random.WasSeededOnce()) return;
    random.Srand(static_cast<uint32_t>(getpid()));
    random.MarkSeededOnce();
}

double miniGaussian(MiniRandom& random, double mean, double sd) {
    double s = 0.0;
    for (int i = 0; i < 48; ++i) s += random.Rand() / static_cast<double>(MiniRandom::kRandMax);
    // The sum has mean 24 and variance about 48/12 = 4, so halving its offset gives unit
    // deviation; results stay within 12 sd.
    return mean + sd * (s - 24.0) * 0.5;
}

double miniUniform(MiniRandom& random, double a, double b) {
    return a + random.Rand() / static_cast<double>(MiniRandom::kRandMax) * (b - a);
}
