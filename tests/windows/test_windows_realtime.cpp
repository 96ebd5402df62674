// The real-time clock block through libpexu.dll, as a Windows host calls it
// (its allocator from a stand-in of scicos.dll): each activation waits for
// its step, gives its lateness and schedules the next step and the tick,
// and the end line counts the periods. A function check under the
// emulator: no figure of time is checked.
#include <windows.h>

#include "pexu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

// Standard output of the C runtime into a file while it lives.
class CapturedOutput {
public:
    CapturedOutput() {
        std::fflush(stdout);
        saved_ = _dup(1);
        file_ = _open("realtime_output.txt", _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
        _dup2(file_, 1);
    }
    std::string text() {
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(file_);
        std::string all;
        if (FILE *in = std::fopen("realtime_output.txt", "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, in) != nullptr) all += buffer;
            std::fclose(in);
        }
        return all;
    }

private:
    int saved_ = -1, file_ = -1;
};

TEST(WindowsRealTime, TheBlockPacesItsStepsAndCountsThem) {
    ASSERT_NE(LoadLibraryA("allocator\\scicos.dll"), nullptr) << "the host's allocator stand-in";
    constexpr double kPeriod = 1e-3;
    double rpar[4] = {kPeriod, 0, 1, PEXU_PACE_DEFAULT_MARGIN};
    int ipar[2] = {PEXU_PACE_SKIP, 0};
    double lateness = -1, overruns = -1;
    void *outputs[2] = {&lateness, &overruns};
    int outsz[6] = {1, 1, 1, 1, SCSREAL_N, SCSREAL_N};
    double evout[2] = {-1, -1};
    void *work = nullptr;
    scicos_block block{};
    block.nrpar = 4;
    block.rpar = rpar;
    block.nipar = 2;
    block.ipar = ipar;
    block.nout = 2;
    block.outsz = outsz;
    block.outptr = outputs;
    block.nevout = 2;
    block.evout = evout;
    block.work = &work;

    CapturedOutput captured;
    pexu_rt_fnc(&block, 4);
    constexpr int kSteps = 20;
    for (int k = 0; k < kSteps; ++k) {
        pexu_rt_fnc(&block, 1);
        pexu_rt_fnc(&block, 3);
        EXPECT_GE(lateness, 0) << "step " << k;
        EXPECT_EQ(evout[1], 0) << "the tick goes out at once";
        // One period on, or after an overrun the next deadline ahead.
        const double periods = evout[0] / kPeriod;
        EXPECT_GE(periods, 1 - 1e-9) << "step " << k;
        EXPECT_NEAR(periods, std::round(periods), 1e-6) << "step " << k;
    }
    pexu_rt_fnc(&block, 5);
    const std::string text = captured.text();
    EXPECT_EQ(work, nullptr);
    EXPECT_NE(text.find("PEXU-RT: 20 periods of 1 ms: late median "), std::string::npos) << text;
    EXPECT_NE(text.find("; priority: normal\n"), std::string::npos) << text;
}

} // namespace
