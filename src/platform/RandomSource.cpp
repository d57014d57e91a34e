/*
 * Holds the process-wide random source: a pointer installed by a test when set, otherwise a static
 * system source built on Qt's global generator. setShared stores the pointer without owning it.
 */
#include "platform/RandomSource.h"

#include <QRandomGenerator>

RandomSource::~RandomSource() = default;

namespace {
RandomSource* installedSource = nullptr;
}

RandomSource* RandomSource::shared() {
    static SystemRandomSource system;
    return installedSource ? installedSource : &system;
}

void RandomSource::setShared(RandomSource* source) { installedSource = source; }

double SystemRandomSource::uniform(double lower, double upper) {
    // Reversed, equal or NaN bounds all fail this test and give lower.
    if (!(upper > lower)) {
        return lower;
    }
    return lower + QRandomGenerator::global()->generateDouble() * (upper - lower);
}
