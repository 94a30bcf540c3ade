#include "engine/Chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The heard set's crest followers and the analyser's taps. A bypassed station passes its input on,
// so its followers see the very samples its neighbours' do, and the chain copies rather than repeats
// that work; only the tap the analyser reads records, and one that starts being read starts afresh.

namespace
{
constexpr int blockSize = 512;

/** Fast, slow, up and clip bypassed around an engaged saturator (driven hard, so that it audibly
    changes the signal) and limiter, in the default order, fed seeded noise block by block. */
struct MeasuredRack
{
    hx::Chain chain;
    std::mt19937 random { 3 };

    MeasuredRack()
    {
        chain.prepare (48000.0, blockSize, 2);
        for (int station = 0; station < hx::numStations; ++station)
        {
            hx::ModuleParams record;
            record.bypass = station != 3 && station != 4;
            record.driveDb = 12.0f;
            chain.setModuleParams (station, record);
        }
    }

    void run (int blocks)
    {
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, noise (random));
            chain.process (buffer);
        }
    }

    const hx::ProbeRing& ring (int station) const { return chain.taps[static_cast<size_t> (station)].ring; }
};

/** The newest `count` samples of a ring, oldest first. */
std::vector<float> newest (const hx::ProbeRing& ring, int count)
{
    std::vector<float> samples (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t> (i)] = ring.sampleAt (ring.writeIndex() - count + i);
    return samples;
}

TEST (ChainMeasurement, OnlyTheTapTheAnalyserReadsRecords)
{
    MeasuredRack rack;
    rack.run (10);
    for (int station = 0; station < hx::numStations; ++station)
        EXPECT_EQ (rack.ring (station).writeIndex(), 0) << "no analyser reads station " << station;

    rack.chain.listenAt (3);
    rack.run (10);
    EXPECT_EQ (rack.ring (3).writeIndex(), 10 * blockSize);
    for (const auto station : { 0, 1, 2, 4, 5 })
        EXPECT_EQ (rack.ring (station).writeIndex(), 0) << "station " << station;

    rack.chain.listenAt (hx::numStations); // the output: a ring the processor writes itself
    EXPECT_EQ (rack.chain.listenedStation(), -1);
}

TEST (ChainMeasurement, AnEngagedStationRecordsItsOwnOutput)
{
    // Up (bypassed) hands on the oversampled input; the saturator's tap holds what the saturator made.
    MeasuredRack before, after;
    before.chain.listenAt (2);
    after.chain.listenAt (3);
    before.run (40);
    after.run (40);
    EXPECT_NE (newest (before.ring (2), blockSize), newest (after.ring (3), blockSize));

    after.chain.refreshCrestBack();
    EXPECT_GT (after.chain.crestBackDb[3], 1.0f) << "12 dB into tanh takes crest away";
    for (const auto station : { 0, 1, 2, 5 })
        EXPECT_EQ (after.chain.crestBackDb[static_cast<size_t> (station)], 0.0f) << "bypassed station " << station;
}

// Read, left and read again, a tap shows nothing of what it recorded the first time, and soon records
// what a tap read all along records: its filters only have to forget their start from rest.
TEST (ChainMeasurement, ATapReadAgainStartsAfresh)
{
    MeasuredRack again, allAlong;
    allAlong.chain.listenAt (3);
    again.chain.listenAt (3);
    again.run (8);
    allAlong.run (8);
    again.chain.listenAt (0);
    again.run (8);
    allAlong.run (8);
    again.chain.listenAt (3);
    again.run (4);
    allAlong.run (4);

    const auto& ring = again.ring (3);
    EXPECT_EQ (ring.writeIndex(), 4 * blockSize);
    for (int i = ring.writeIndex(); i < hx::ProbeRing::size; ++i)
        ASSERT_EQ (ring.sampleAt (i), 0.0f) << "slot " << i << " holds audio from the first reading";

    // The sixth-order low-pass at 0.42 of the base rate settles within a few dozen base-rate samples;
    // past a block, what is left of its start is far under a float's rounding of the noise.
    const auto settled = newest (ring, 3 * blockSize);
    const auto reference = newest (allAlong.ring (3), 3 * blockSize);
    for (size_t i = 0; i < settled.size(); ++i)
        ASSERT_NEAR (settled[i], reference[i], 1e-6f) << "sample " << i;
}
} // namespace
