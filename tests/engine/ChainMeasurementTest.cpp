#include "engine/Chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The heard set's crest followers and analyser taps: a bypassed station passes its input on, so its
// measurements see the very samples its neighbours' do, and the chain copies rather than repeats
// that work. What each tap and follower holds must be what it would hold fed on its own.

namespace
{
/** Fast, slow, up and clip bypassed around an engaged saturator (driven hard, so that it audibly
    changes the signal) and limiter, in the default order, fed noise. */
struct MeasuredRack
{
    hx::Chain chain;

    MeasuredRack()
    {
        chain.prepare (48000.0, 512, 2);
        for (int station = 0; station < hx::numStations; ++station)
        {
            hx::ModuleParams record;
            record.bypass = station != 3 && station != 4;
            record.driveDb = 12.0f;
            chain.setModuleParams (station, record);
        }

        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (channel, i, noise (random));
            chain.process (buffer);
        }
    }

    /** The same ring, write position and filter state. */
    testing::AssertionResult sameRecording (int a, int b) const
    {
        const auto& first = chain.taps[static_cast<size_t> (a)];
        const auto& second = chain.taps[static_cast<size_t> (b)];
        if (first.ring.writeIndex() != second.ring.writeIndex())
            return testing::AssertionFailure()
                   << "write positions " << first.ring.writeIndex() << " and " << second.ring.writeIndex();
        for (int i = 0; i < hx::ProbeRing::size; ++i)
            if (first.ring.sampleAt (i) != second.ring.sampleAt (i))
                return testing::AssertionFailure()
                       << "slot " << i << ": " << first.ring.sampleAt (i) << " against " << second.ring.sampleAt (i);
        if (! first.recordsLike (second))
            return testing::AssertionFailure() << "filter or decimator states differ";
        return testing::AssertionSuccess();
    }
};

TEST (ChainMeasurement, BypassedStationsRecordWhatTheirNeighboursRecord)
{
    const MeasuredRack rack;
    // Fast, slow and up all hear the oversampled input; clip hears what the limiter gave.
    EXPECT_TRUE (rack.sameRecording (1, 0));
    EXPECT_TRUE (rack.sameRecording (2, 0));
    EXPECT_TRUE (rack.sameRecording (5, 4));
    EXPECT_TRUE (rack.chain.taps[0].ring.writeIndex() > 0);
}

TEST (ChainMeasurement, AnEngagedStationRecordsItsOwnOutput)
{
    MeasuredRack rack;
    EXPECT_FALSE (rack.sameRecording (3, 2)) << "the saturator's tap holds what the saturator made";
    rack.chain.refreshCrestBack();
    EXPECT_GT (rack.chain.crestBackDb[3], 1.0f) << "12 dB into tanh takes crest away";
    for (const auto station : { 0, 1, 2, 5 })
        EXPECT_EQ (rack.chain.crestBackDb[static_cast<size_t> (station)], 0.0f) << "bypassed station " << station;
}
} // namespace
