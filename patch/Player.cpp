#include "Player.h"

#include "ModuleModels.h"
#include "ModuleTable.h"
#include "ModuleTypes.h"
#include "PatchKind.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// The connectors of a type the model follows (the module table's
// Modelled): cables may come into its inputs and go out of its outputs.
const TConnectors* FindConnectors(int Type)
{
    const TModuleType* Row = FindModuleType(Type);
    return Row != nullptr && Row->Modelled ? &*Row->Modelled : nullptr;
}

std::string TypeName(int Type)
{
    const TModuleType* Known = FindModuleType(Type);
    return Known != nullptr ? Known->Name : "module of type " + std::to_string(Type);
}

// How messages name a module: "module 40 (Count)".
std::string ModuleName(const TPatchModule& Module)
{
    return "module " + std::to_string(Module.Index) + " (" + Module.Name + ")";
}

std::string NotModelled(const TPatchModule& Module)
{
    return ModuleName(Module) + " is a " + TypeName(Module.Type) + ", which the preview does not model";
}

class TBuilder {
public:
    TBuilder(const TSlotPatch& Slot, int Key, TReadings Readings, TSlotStart Start)
        : FSlot(Slot), FKey(Key), FReadings(Readings), FStart(Start)
    {
    }

    [[noreturn]] void Refuse(const std::string& Why) const { throw TPreviewError(FSlot.Name + ": " + Why); }

    // A parameter as the editor loads it (PatchLoad.h), which is what plays.
    int Param(const TPatchModule& Module, int P, int Lowest, int Highest) const
    {
        const auto Found = Module.Loaded.find(P);
        if (Found == Module.Loaded.end())
            Refuse(ModuleName(Module) + " has no P" + std::to_string(P) + ", which the preview needs");
        if (Found->second < Lowest || Found->second > Highest)
            Refuse(ModuleName(Module) + ": P" + std::to_string(P) + "=" + std::to_string(Found->second) +
                   " is outside " + std::to_string(Lowest) + " to " + std::to_string(Highest));
        return Found->second;
    }

    std::unique_ptr<TModuleModel> Make(const TPatchModule& Module) const
    {
        switch (Module.Type) {
        case ModuleType::Keyboard:
            return std::make_unique<TKeyboardModel>(FKey, FStart.Delay);
        case ModuleType::SineOscillator: {
            auto Osc = std::make_unique<TSineOscillatorModel>(Param(Module, 0, 0, 127), Param(Module, 1, 0, 127),
                                                              Param(Module, 2, 0, 1) != 0,
                                                              Param(Module, 5, 0, 1) == 0, FKey, // not muted
                                                              FStart.Phase);
            if (Osc->Frequency() > TSineOscillatorModel::HighestFrequency || Osc->Frequency() < 7.94) {
                char Hz[32];
                std::snprintf(Hz, sizeof Hz, "%.0f", Osc->Frequency());
                Refuse(ModuleName(Module) + " would play " + Hz +
                       " Hz at this key, outside its range of 7.94 Hz to 12910 Hz");
            }
            return Osc;
        }
        case ModuleType::ControlSequencer: {
            std::array<int, 16> Steps{};
            for (std::size_t S = 0; S < Steps.size(); ++S)
                Steps[S] = Param(Module, static_cast<int>(S), 0, 127);
            return std::make_unique<TControlSequencerModel>(Steps, Param(Module, 16, 0, 15) + 1,
                                                            Param(Module, 17, 0, 1) != 0, Param(Module, 18, 0, 1) != 0,
                                                            FReadings);
        }
        case ModuleType::EventSequencer: {
            std::array<TEventSequencerModel::TRow, 2> Rows{};
            for (std::size_t Row = 0; Row < Rows.size(); ++Row)
                for (std::size_t S = 0; S < 16; ++S)
                    Rows[Row][S] = Param(Module, static_cast<int>(4 + Row * 16 + S), 0, 1) != 0;
            return std::make_unique<TEventSequencerModel>(
                Rows, std::array<bool, 2>{Param(Module, 2, 0, 1) != 0, Param(Module, 3, 0, 1) != 0},
                Param(Module, 0, 0, 15) + 1, Param(Module, 1, 0, 1) != 0, FReadings);
        }
        case ModuleType::ClockDivider:
            return std::make_unique<TClockDividerModel>(Param(Module, 0, 0, 127) + 1, FReadings.Counter,
                                                        FReadings.DividerReset);
        case ModuleType::Mixer8: {
            std::vector<int> Levels;
            Levels.reserve(8);
            for (int I = 0; I < 8; ++I)
                Levels.push_back(Param(Module, I, 0, 127));
            return std::make_unique<TMixerModel>(std::move(Levels), Param(Module, 8, 0, 1) != 0);
        }
        // The model counts destinations as 2.10 does, 1 for outputs 1/2;
        // 3.0, as loaded, from 0.
        case ModuleType::TwoOutputs:
            return std::make_unique<TTwoOutputModel>(Param(Module, 0, 0, 127), Param(Module, 1, 0, 2) + 1);
        case ModuleType::FourOutputs: // inputs 1 and 2 are outputs 1 and 2
            return std::make_unique<TTwoOutputModel>(Param(Module, 0, 0, 127), 1);
        default:
            break;
        }
        Refuse(NotModelled(Module));
    }

    // The output a cable into (Module, Input) comes from, through inputs
    // chained from other inputs: (module, output), or none without a cable.
    std::optional<std::pair<int, int>> Source(const TPatchModule& Module, int Input) const
    {
        const TPatchModule* Into = &Module;
        std::set<std::pair<int, int>> Seen;
        for (;;) {
            const auto Cable = Into->Cables.find(Input);
            if (Cable == Into->Cables.end())
                return std::nullopt;
            const TPatchModule* From = FindPatchModule(FSlot.Patch, Cable->second.SourceModule);
            if (From == nullptr)
                Refuse(ModuleName(*Into) + ": a cable into its input " + std::to_string(Input) + " from module " +
                       std::to_string(Cable->second.SourceModule) + ", which is not there");
            const TConnectors* Kind = FindConnectors(From->Type);
            if (Kind == nullptr)
                Refuse(NotModelled(*From));
            const int Connector = Cable->second.SourceConnector;
            if (Connector >= PatchOutputConnector) {
                if (Connector - PatchOutputConnector >= Kind->Outputs)
                    Refuse(ModuleName(*From) + ": a cable from its output " +
                           std::to_string(Connector - PatchOutputConnector) + ", which the preview does not model");
                return std::make_pair(From->Index, Connector - PatchOutputConnector);
            }
            if (Connector < 0 || Connector >= Kind->Inputs || !Seen.emplace(From->Index, Connector).second)
                Refuse(ModuleName(*Into) + ": its input " + std::to_string(Input) +
                       " is chained from an input the preview does not follow");
            Into = From;
            Input = Connector;
        }
    }

private:
    const TSlotPatch& FSlot;
    int FKey;
    TReadings FReadings;
    TSlotStart FStart;
};

// One slot: its modules in the order they are computed.
class TSlot {
public:
    TSlot(const TSlotPatch& Patch, int Key, const TPlayReadings& Readings, TSlotStart Start);

    // Each module reads what its sources gave CableDelay ticks before: the
    // outputs of the last CableDelay + 1 ticks are kept, a ring.
    void Tick(bool Settling)
    {
        const std::size_t Rings = FHistory.size();
        std::vector<std::array<double, 8>>& Written = FHistory[Settling ? 0 : FTicks % Rings];
        const std::vector<std::array<double, 8>>& Read = FHistory[Settling ? 0 : (FTicks + 1) % Rings];
        for (std::size_t M = 0; M < FModels.size(); ++M) {
            std::array<double, 8> In{};
            for (std::size_t I = 0; I < FInputs[M].size(); ++I)
                if (const auto& From = FInputs[M][I])
                    In[I] = Read[From->first][From->second];
            FModels[M]->Tick(In.data(), Written[M].data(), Settling);
        }
        if (Settling)
            std::fill(FHistory.begin() + 1, FHistory.end(), FHistory.front());
        else
            ++FTicks;
    }

    double Heard() const
    {
        double Sum = 0.0;
        for (const auto& Model : FModels)
            Sum += Model->Heard();
        return Sum;
    }

    bool Clocked() const
    {
        return std::any_of(FSequencers.begin(), FSequencers.end(),
                           [](const auto& S) { return S.second->Stepper().Clocked(); });
    }

    bool Quiet() const
    {
        return std::all_of(FSequencers.begin(), FSequencers.end(),
                           [](const auto& S) { return S.second->Stepper().Stopped(); }) &&
               std::all_of(FEventSequencers.begin(), FEventSequencers.end(),
                           [](const TEventSequencerModel* E) { return E->Stepper().Stopped(); });
    }

    void Holds(int Slot, std::vector<TSoundingStep>& Steps) const
    {
        for (const auto& [Index, Seq] : FSequencers)
            for (int Step = 1; Step < Seq->Stepper().LastStep(); ++Step)
                Steps.push_back({Slot, Index, Step, Seq->StepValueOf(Step)});
    }

    void Sounding(int Slot, std::vector<TSoundingStep>& Steps) const
    {
        for (const auto& [Index, Seq] : FSequencers)
            if (Seq->Stepper().Step() != Seq->Stepper().LastStep())
                Steps.push_back({Slot, Index, Seq->Stepper().Step(), Seq->StepValue()});
    }

private:
    std::vector<std::unique_ptr<TModuleModel>> FModels;
    std::vector<std::vector<std::array<double, 8>>> FHistory; // a tick's outputs, a model's each
    std::vector<std::vector<std::optional<std::pair<std::size_t, std::size_t>>>> FInputs; // (model, output)
    std::size_t FTicks = 0;
    std::vector<std::pair<int, const TControlSequencerModel*>> FSequencers; // by module index
    std::vector<const TEventSequencerModel*> FEventSequencers;
};

TSlot::TSlot(const TSlotPatch& Patch, int Key, const TPlayReadings& Readings, TSlotStart Start)
{
    const TBuilder Builder(Patch, Key, Readings.Sequencers, Start);
    TPatchKindReader Kind;
    for (std::size_t L = 0; L < Patch.Patch.Lines.size() && !Kind.Done(); ++L)
        Kind.TakeLine(Patch.Patch.Lines[L]);
    const TPatchKindResult Result = Kind.Result();
    if (Result.Kind != TPatchKind::Version210 && Result.Kind != TPatchKind::Version30)
        Builder.Refuse(PatchKindName(Result.Kind) + ": " + Result.Why);
    for (const TPatchProblem& Problem : Patch.Patch.Problems)
        if (Problem.Kind != TPatchProblemKind::Section)
            Builder.Refuse(Problem.Text);

    // Each module's sources, then an order in which every module comes
    // after those that feed it.
    const std::vector<TPatchModule>& Modules = Patch.Patch.Modules;
    std::map<int, std::vector<std::optional<std::pair<int, int>>>> Sources;
    for (const TPatchModule& Module : Modules) {
        const TConnectors* Connectors = FindConnectors(Module.Type);
        if (Connectors == nullptr)
            Builder.Refuse(NotModelled(Module));
        for (const auto& [Input, Cable] : Module.Cables)
            if (Input < 0 || Input >= Connectors->Inputs)
                Builder.Refuse(ModuleName(Module) + ": a cable into its input " + std::to_string(Input) +
                               ", which the preview does not model");
        auto& Of = Sources[Module.Index];
        for (int Input = 0; Input < Connectors->Inputs; ++Input)
            Of.push_back(Builder.Source(Module, Input));
    }
    std::vector<const TPatchModule*> Order;
    std::map<int, int> State; // 1 being placed, 2 placed
    const std::function<void(const TPatchModule&)> Place = [&](const TPatchModule& Module) {
        int& Mark = State[Module.Index];
        if (Mark == 2)
            return;
        if (Mark == 1)
            Builder.Refuse(ModuleName(Module) + " is fed through a loop of cables, which the preview does not model");
        Mark = 1;
        for (const auto& From : Sources[Module.Index])
            if (From)
                Place(*FindPatchModule(Patch.Patch, From->first));
        State[Module.Index] = 2;
        Order.push_back(&Module);
    };
    for (const TPatchModule& Module : Modules)
        Place(Module);
    if (Readings.Order == TModuleOrder::ByNumber)
        std::stable_sort(Order.begin(), Order.end(),
                         [](const TPatchModule* A, const TPatchModule* B) { return A->Index < B->Index; });

    std::map<int, std::size_t> Position;
    for (const TPatchModule* Module : Order) {
        Position[Module->Index] = FModels.size();
        FModels.push_back(Builder.Make(*Module));
        if (Module->Type == ModuleType::ControlSequencer)
            FSequencers.emplace_back(Module->Index, static_cast<const TControlSequencerModel*>(FModels.back().get()));
        if (Module->Type == ModuleType::EventSequencer)
            FEventSequencers.push_back(static_cast<const TEventSequencerModel*>(FModels.back().get()));
    }
    FHistory.assign(Readings.CableDelay + 1, std::vector<std::array<double, 8>>(FModels.size()));
    for (const TPatchModule* Module : Order) {
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> Inputs;
        for (const auto& From : Sources[Module->Index]) {
            if (From)
                Inputs.emplace_back(std::pair{Position.at(From->first), static_cast<std::size_t>(From->second)});
            else
                Inputs.emplace_back();
        }
        FInputs.push_back(std::move(Inputs));
    }
    std::sort(FSequencers.begin(), FSequencers.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
}

} // namespace

TPreview PlayLayered(const std::vector<TSlotPatch>& Slots, int Key, std::size_t Longest, const TPlayReadings& Readings,
                     TReadTimes ReadAt)
{
    std::vector<std::unique_ptr<TSlot>> Playing;
    Playing.reserve(Slots.size());
    for (std::size_t S = 0; S < Slots.size(); ++S) {
        const TSlotStart Start = S < Readings.Starts.size() ? Readings.Starts[S] : TSlotStart{};
        Playing.push_back(std::make_unique<TSlot>(Slots[S], Key, Readings, Start));
    }
    // Twice, so that a module computed before one that feeds it settles on
    // what that one stands at, not on nothing.
    for (int Pass = 0; Pass < 2; ++Pass)
        for (auto& Slot : Playing)
            Slot->Tick(true);

    TPreview Preview;
    for (std::size_t S = 0; S < Playing.size(); ++S)
        Playing[S]->Holds(static_cast<int>(S), Preview.Held);
    std::size_t QuietSince = 0;
    bool Quiet = false;
    for (std::size_t Tick = 0; Tick < Longest; ++Tick) {
        double Heard = 0.0;
        // A slot the key has yet to reach is waiting, not quiet.
        bool AllQuiet = std::all_of(Readings.Starts.begin(), Readings.Starts.end(),
                                    [Tick](const TSlotStart& Start) { return Tick >= Start.Delay; });
        for (auto& Slot : Playing) {
            Slot->Tick(false);
            Heard += Slot->Heard();
            AllQuiet = AllQuiet && Slot->Quiet();
        }
        Preview.Heard.push_back(Heard);
        if (!Playing.empty() && (ReadAt == TReadTimes::EveryTick || Playing.front()->Clocked())) {
            TPreviewRead Read{Tick, {}};
            for (std::size_t S = 0; S < Playing.size(); ++S)
                Playing[S]->Sounding(static_cast<int>(S), Read.Sounding);
            Preview.Reads.push_back(std::move(Read));
        }
        if (AllQuiet && !Quiet)
            QuietSince = Tick;
        Quiet = AllQuiet;
        if (Quiet && Tick - QuietSince >= QuietTicks) {
            Preview.Heard.resize(QuietSince + 1);
            const auto After = std::find_if(Preview.Reads.begin(), Preview.Reads.end(),
                                            [QuietSince](const TPreviewRead& R) { return R.Tick > QuietSince; });
            Preview.Reads.erase(After, Preview.Reads.end());
            return Preview;
        }
    }
    Preview.FellSilent = false;
    return Preview;
}
