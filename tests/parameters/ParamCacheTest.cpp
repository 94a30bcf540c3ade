/*
 * Checks that a ParamCache bound to a test host's parameter state turns raw parameter values into
 * per-station ModuleParams snapshots. The tests cover the defaults, which station index reads
 * which parameter prefix, the rounding, truncation and threshold rules, how snapshots compare, and
 * how an unbound cache answers. A last test pairs the cache's list of station value ids with a
 * ParameterChangeFlag. It checks that moving any of those parameters raises the flag and that
 * moving the global parameters does not. Binding has to happen before any snapshot is expected to
 * carry host values.
 */
#include "parameters/ParamCache.h"
#include "parameters/ParameterChangeFlag.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using hx::test::ParameterHost;

// The host is declared first, so it is built before the constructor body binds the cache to it and
// it is destroyed after the cache.
struct BoundCache
{
    ParameterHost host;
    hx::ParamCache cache;

    BoundCache() { cache.bind (host.state); }
};

TEST (ParamCache, DefaultSaturationSnapshot)
{
    BoundCache bound;
    const auto sat = bound.cache.snapshot (3);

    EXPECT_FALSE (sat.bypass);
    EXPECT_FLOAT_EQ (sat.mix, 1.0f);
    EXPECT_EQ (sat.model, 0);
    EXPECT_FLOAT_EQ (sat.driveDb, 0.0f);
    EXPECT_FLOAT_EQ (sat.upMaxDb, 12.0f); // the parameter's default, not the record's
    EXPECT_EQ (sat.attackShape, 2);
    EXPECT_EQ (sat.emphRoute, 2);
    EXPECT_EQ (sat.emphScope, 1);
    // Only the first band starts with type 1 and a -6 dB gain; the other three have type 0 and
    // flat gain, and all four are switched on.
    const hx::EqBandParams expectedBands[] {
        { 1, 1000.0f, -6.0f, 0.71f, true }, // the framework holds the Q default of 0.707 snapped to its 0.01 step
        { 0, 120.0f, 0.0f, 0.71f, true },
        { 0, 3000.0f, 0.0f, 0.71f, true },
        { 0, 8000.0f, 0.0f, 0.71f, true },
    };
    // Each field is checked on its own, with the band index in the message, so a failure names
    // both the band and the field.
    for (size_t band = 0; band < 4; ++band)
    {
        const auto& actual = sat.eq.bands[band];
        const auto& expected = expectedBands[band];
        EXPECT_EQ (actual.type, expected.type) << "band " << band;
        EXPECT_FLOAT_EQ (actual.freqHz, expected.freqHz) << "band " << band;
        EXPECT_FLOAT_EQ (actual.gainDb, expected.gainDb) << "band " << band;
        EXPECT_FLOAT_EQ (actual.q, expected.q) << "band " << band;
        EXPECT_EQ (actual.on, expected.on) << "band " << band;
    }
    EXPECT_EQ (sat.eq.musicalNote, 45);
    EXPECT_EQ (sat.eq.musicalPartials, 8);
    EXPECT_FLOAT_EQ (sat.eq.mirror, 1.0f);
}

// Each write goes to a different station, so a snapshot that read another station's parameters
// would show up as a wrong value here.
TEST (ParamCache, EachStationReadsItsOwnParameters)
{
    BoundCache bound;
    bound.host.setRaw ("slow_thresh", -33.0f);
    bound.host.setRaw ("clip_eq2_g", 4.5f);
    bound.host.setRaw ("up_emph_scope", 0.0f);
    bound.host.setRaw ("lim_mus_h", 12.0f);

    EXPECT_FLOAT_EQ (bound.cache.snapshot (1).threshDb, -33.0f);
    // Station 0 still reads the -20 default, so the slow_thresh write reached only station 1.
    EXPECT_FLOAT_EQ (bound.cache.snapshot (0).threshDb, -20.0f);
    EXPECT_FLOAT_EQ (bound.cache.snapshot (5).eq.bands[2].gainDb, 4.5f);
    EXPECT_EQ (bound.cache.snapshot (2).emphScope, 0);
    EXPECT_EQ (bound.cache.snapshot (4).eq.musicalPartials, 12);
    // stationValue reads a single slot without building a snapshot; nothing set lim_pos, so it
    // reads that parameter's default of 0.8.
    EXPECT_FLOAT_EQ (bound.cache.stationValue (4, hx::ParamCache::Slot::pos), 0.8f);
}

// field is a plain function pointer that pulls one integer out of a snapshot, so one table can
// check ints and bools; bools come back as 0 or 1.
struct ConversionCase
{
    const char* id;
    float raw;
    int expected;
    int (*field) (const hx::ModuleParams&);
};

class SnapshotConversion : public testing::TestWithParam<ConversionCase>
{
};

// Every case gets a fresh host, so no earlier write leaks into it, and every case reads station 3,
// whose parameters start with sat_.
TEST_P (SnapshotConversion, ConvertsRawValues)
{
    const auto& c = GetParam();
    BoundCache bound;
    bound.host.setRaw (c.id, c.raw);
    EXPECT_EQ (c.field (bound.cache.snapshot (3)), c.expected) << c.id << " = " << c.raw;
}

int attackShape (const hx::ModuleParams& p)
{
    return p.attackShape;
}
int model (const hx::ModuleParams& p)
{
    return p.model;
}
int bypass (const hx::ModuleParams& p)
{
    return p.bypass ? 1 : 0;
}
int bandOn (const hx::ModuleParams& p)
{
    return p.eq.bands[1].on ? 1 : 0;
}
int musicalNote (const hx::ModuleParams& p)
{
    return p.eq.musicalNote;
}

// Note numbers truncate here, so 60.7 gives 60, while musicalNoteText rounds 45.5 up to 46.
// Switches turn on only when the value is strictly above 0.5, so 0.51 is on.
INSTANTIATE_TEST_SUITE_P (Rules,
                          SnapshotConversion,
                          testing::Values (ConversionCase { "sat_nbox", 2.5f, 3, attackShape }, // halves away from zero
                                           ConversionCase { "sat_nbox", 1.49f, 1, attackShape },
                                           ConversionCase { "sat_model", 2.99f, 2, model }, // truncation
                                           ConversionCase { "sat_mus_note", 60.7f, 60, musicalNote },
                                           ConversionCase { "sat_bypass", 0.5f, 0, bypass }, // exactly 0.5 is off
                                           ConversionCase { "sat_bypass", 0.51f, 1, bypass },
                                           ConversionCase { "sat_eq1_on", 0.5f, 0, bandOn }));

TEST (ParamCache, EqualityNoticesAnyField)
{
    BoundCache bound;
    const auto before = bound.cache.snapshot (3);
    EXPECT_EQ (before, bound.cache.snapshot (3));

    // The last band's Q sits inside the nested eq record, so this shows that the comparison
    // reaches nested fields.
    bound.host.setRaw ("sat_eq3_q", 2.0f);
    EXPECT_NE (before, bound.cache.snapshot (3));
    // Station 4 never read sat_eq3_q, so its snapshots still compare equal.
    EXPECT_EQ (bound.cache.snapshot (4), bound.cache.snapshot (4));

    auto withNaN = before;
    withNaN.driveDb = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE (withNaN, withNaN); // a NaN setting always counts as changed
}

// A cache that was never bound still answers: its push slot reads 0 and a snapshot reports bypass
// off.
TEST (ParamCache, UnboundCacheReadsZero)
{
    const hx::ParamCache cache;
    EXPECT_EQ (hx::ParamCache::read (cache.push), 0.0f);
    EXPECT_FALSE (cache.snapshot (0).bypass);
}
} // namespace

// The audio thread skips reading the station values while the flag is down: every parameter those
// values are read from must raise it when the host moves it, and the globals, read every block anyway,
// need not.
TEST (ParameterChangeFlag, EveryStationValueRaisesItAndTheGlobalsDoNot)
{
    ParameterHost host;
    hx::ParamCache cache;
    cache.bind (host.state);
    // The flag watches exactly the ids that stationValueIds lists, in that list's order.
    hx::ParameterChangeFlag flag { host.state, hx::ParamCache::stationValueIds() };
    EXPECT_TRUE (flag.isRaised()) << "nothing has been read yet";

    const auto valuesBefore = cache.stationValues();
    for (const auto& id : hx::ParamCache::stationValueIds())
    {
        // Lowering the flag before each move ties any raise to this one id.
        flag.lower();
        auto* parameter = host.state.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto before = parameter->getValue();
        // Jumping to the other half of the range is a real change for any starting value, switches
        // included, since their state flips at 0.5.
        parameter->setValueNotifyingHost (before < 0.5f ? 1.0f : 0.0f);
        EXPECT_TRUE (flag.isRaised()) << id;
        // Restoring each value leaves the next id and the final comparison starting from the
        // original state.
        parameter->setValueNotifyingHost (before);
    }
    // A byte comparison also catches differences that == would hide, such as -0.0 against 0.0 or a
    // NaN.
    EXPECT_EQ (std::memcmp (valuesBefore.data(), cache.stationValues().data(), sizeof (valuesBefore)), 0)
        << "the ids are the values' own, in their order";

    flag.lower();
    // Each global is moved to 0.9, and the flag must still be down after all four.
    for (const auto* global : { "out_gain", "in_gain", "global_mix", "bypass" })
        host.state.getParameter (global)->setValueNotifyingHost (0.9f);
    EXPECT_FALSE (flag.isRaised());
}
