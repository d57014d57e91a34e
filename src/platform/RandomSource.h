#pragma once

// The app's one source of randomness for jitter. Tests replace it to make delays predictable.
class RandomSource {
public:
    virtual ~RandomSource();
    // A uniformly distributed value in [lower, upper]; `lower` when the range is empty.
    virtual double uniform(double lower, double upper) = 0;

    static RandomSource* shared();
    static void setShared(RandomSource* source); // nullptr restores the system source
};

class SystemRandomSource final : public RandomSource {
public:
    double uniform(double lower, double upper) override;
};
