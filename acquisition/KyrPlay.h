#pragma once
// The player of the older generation's analog output: one period of the capture's wave table
// turned into output bytes at the trace's sample rate, uploaded to the device before the trace
// runs, with the output's level and offset.

#include "acquisition/KyrAcquire.h"

#include <cstdint>
#include <vector>

class TKyrWaveTable;

class TKyrPlay : public TKyrShot {
public:
    // The largest magnitude of an output value, as of an analog sample.
    static constexpr int32_t ValueLimit = 127 * 65536;

    using TKyrShot::TKyrShot;

    // Whether the capture's player plays: request mode 7 with a wave table.
    static bool Plays(const TKyrCapture& Capture);

    // From a raw acquisition: its channels, and its raw count over all of them; the lead of an
    // older delay trace from its delay.
    void Assign(const TComponent* Source) override;
    // Builds Values for the capture's trace; inactive outside mode 7, without a table, or for a
    // wave or trace of no rate.
    void Setup(TKyrCapture* ACapture) override;
    // Run writes the registers as it uploads.
    void Program() override {}
    // Driver thread, before the trace: the play registers and, when Values changed, the upload.
    void Run() override;

    // The output window within the device's range: lowest voltage above the top offset moves
    // the table up, compressed (A the floor, B the height, both fractions of the range).
    void OutputWindow(double& A, double& B) const;
    // Register 71: the offset code of the wave's lowest voltage.
    int32_t OffsetCode() const;
    // Register 72: the level code, 0 .. 255.
    int32_t LevelCode() const;

    TKyrWaveTable* Wave = nullptr;
    std::vector<int32_t> Values;
    int32_t LeadCount = 0;
    uint8_t Active = 0;
    uint8_t UploadPending = 0;

private:
    // The wave's lowest voltage: offset less half the level.
    double Lowest() const;
    void FillValues(double Ratio, int32_t Tail);
};
