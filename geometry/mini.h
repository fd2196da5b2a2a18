// Random values for the numerical code: a generator object with the classic C runtime
// sequence (values 0 to 32767), so that seeded runs repeat exactly on every platform,
// and the seeding rule, uniform and approximately normal values built on it. Each
// computation owns its generator; nothing is shared between threads.
#pragma once

#include <cstdint>

class MiniRandom {
public:
    static constexpr int kRandMax = 32767;

    void Srand(uint32_t seed) { m_state = seed; }
    int Rand() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

    int GetSeedMode() const { return m_seedMode; }
    void SetSeedMode(int mode) { m_seedMode = mode; }
    bool WasSeededOnce() const { return m_seededOnce; }
    void MarkSeededOnce() { m_seededOnce = true; }

private:
    uint32_t m_state = 1;  // the runtime's sequence before any seeding
    int m_seedMode = 1;
    bool m_seededOnce = false;
};

void miniSetSeedMode(MiniRandom& random, int mode);
// Mode 1: seed with 42 at every call, so that every run repeats. Other modes: seed with
// the process id on the first call and leave the sequence alone afterwards.
void miniSeed(MiniRandom& random);
// mean + sd·(s − 24)·0.5 with s the sum of 48 values uniform in [0, 1].
double miniGaussian(MiniRandom& random, double mean, double sd);
// Uniform from a to b, both included.
double miniUniform(MiniRandom& random, double a, double b);
