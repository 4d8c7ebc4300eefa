// TQuarnelForm: the program's one window. It owns the converter state for the program's whole
// life, copies every setting into it as the user changes a control, keeps the controls' enabled
// states by the window's rules, and is the conversion run's host: the run executes inside the
// start button's handler and lets the window process its pending events once per block, so
// Stop, closing the window and every setting act between blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "conversion/channel_recorder.h"
#include "conversion/conversion_run.h"
#include "conversion/multi_channel_run.h"
#include "pictures/spectrum_picture.h"
#include "ui/converter_state.h"
#include "ui/file_dialogs.h"
#include "ui/window_run.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quarnel::ui {

class ChannelPlayer;
class FilePlayer;
class ChannelTable;
class SoundOutput;
class TNumEdit;
class WaterfallPanel;

// The family of the window's font: Tahoma when its file can be registered, else a close
// sans-serif. Registers the font on the first call; safe to call again.
QString windowFontFamily();

class TQuarnelForm : public QWidget, public WindowHost {
    Q_OBJECT

public:
    // Builds every control with its stored settings; no change handler runs during creation.
    explicit TQuarnelForm(QWidget* parent = nullptr);
    ~TQuarnelForm() override;

    ConverterState& state() { return *state_; }
    const ConverterState& state() const { return *state_; }

    // Replaces the dialogs and the message box, for instance by a scripted stand-in.
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);
    // How the last run through the start button ended; empty before the first.
    std::optional<conversion::RunOutcome> lastRunOutcome() const { return lastRunOutcome_; }
    // The waterfall of the input chosen last, in a window of its own that opens with the first
    // input. Its offsetChosen signal and setChannel are the way to the tuning controls.
    WaterfallPanel* waterfallPanel() const { return waterfallPanel_; }
    // The device "Anhören" plays through; a test puts a recording stand-in here.
    void setSoundOutput(std::unique_ptr<SoundOutput> output);
    // What the last many-channel run heard, as its table shows it.
    const conversion::MultiChannelResult* lastChannelRun() const {
        return lastChannelRun_ ? &*lastChannelRun_ : nullptr;
    }

    // Opens a recording without converting it, as the "Öffnen..." button does after its dialog:
    // its labels, its centre and its waterfall are shown, and the start button converts it.
    // Read as any recording kind (the open dialog's entry 5). For a file named on the
    // command line.
    void openRecording(const QString& path);

    // The run's view of the window.
    std::optional<InputChoice> chooseInput(int filterIndex,
                                           const std::string& previousPath) override;
    std::optional<OutputChoice> chooseOutput(const OutputProposal& proposal) override;
    void showMessage(const std::string& text) override;
    void setLabel(conversion::InputLine label, const std::string& text) override;
    void setRunning(bool running) override;
    void setWorking(bool working) override;
    void showRemaining(int hours, int minutes, int seconds) override;
    void processPendingMessages() override;
    void showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createDesignedControls(QWidget* design);
    void createDemodulationGroup(QWidget* design);
    void createReceptionGroup();
    void createChannelControls();
    double snappedToRaster(double hertz) const;
    void createSquelchGroup();
    void createChannelTableGroup();
    void createTransmissionsGroup();
    void arrangeLayout(QWidget* design);
    void connectHandlers();
    void arrangeTabOrder();

    void FormShow();
    void ButtonOeffnenClick();
    void ButtonIQConversionClick();
    void ButtonStopClick();
    void ComboBoxWaveDemodChange();
    void ComboBoxFirFilterChange();
    void ComboBoxDecimationChange();
    void CheckBoxAMHPFClick();
    void CheckBoxComplex16sClick();
    void NumEditAMDCAlphaChange();
    void NumEditAmplifierChange();
    void EditSamplerateCpx16sChange();
    void EmpfangChange();
    void WaterfallOffsetChosen(double offsetHz);
    void WaterfallChannelAdded(double offsetHz);
    void ButtonKanalEntfernenClick();
    void ButtonKanaeleLadenClick();
    void ButtonKanaeleSpeichernClick();
    void ButtonKanaeleFindenClick();
    void ButtonAnhoerenClick();
    void WaterfallTimeChosen(double seconds);
    void TabelleUebertragungenSelect();
    // A double-click on a transmission plays its file.
    void TabelleUebertragungenDoubleClick(int row);
    void ComboBoxSquelchChange();
    // The names of the files a many-channel run writes beside its audio, chosen before the
    // recording is read (the activity map's is the request's).
    struct BesidePaths {
        std::optional<std::string> report;
        std::optional<std::string> annotations;
    };
    // The files a many-channel run writes beside its audio (report, SigMF, activity map).
    void writeBesideFiles(const conversion::MultiChannelRequest& request, const BesidePaths& paths,
                          double seconds);
    // The transmissions table and the result line from the last many-channel run; with a
    // squelch the line counts transmissions.
    void showHeard(bool hasSquelch);
    // Starts or restarts playing the tuned channel from `seconds`; false when refused.
    bool startListening(double seconds);
    void stopListening();
    void showPlayPosition();
    // Places the waterfall's window beside this one, where the screen has room.
    void placeWaterfallBeside();
    // The squelch the controls choose, as --squelch, --split and --squelch-mode build it; empty
    // when "Squelch" holds neither aus, auto nor a level in dB.
    std::optional<conversion::SquelchChoice> squelchChoice() const;
    // The table's channels drawn on the waterfall, after each change of the table.
    void showListOnWaterfall();
    // The start with channels in the table: every one of them in one run, into a folder.
    conversion::RunOutcome runChannelList();
    bool isChannelListRun() const;
    std::optional<pictures::ChannelMark> channelOnWaterfall() const;
    // The recording's centre in Hz: the "Mitte" field's, else what the input states.
    std::optional<double> knownCentreHz() const;
    // Inspects a chosen input (through `host`, or silently), shows its centre and waterfall.
    void takeInput(const InputChoice& choice, conversion::RunHost* host);
    void showCutoff();
    void showResult();
    // The "Empfang" group takes part in the demodulating modes, outside a run.
    void enableEmpfang();
    void enableModeControls();

    // Sets a label's text; the label grows when the text is wider than its designed size.
    void setLabelText(QLabel* label, const QString& text);

    std::unique_ptr<ConverterState> state_;
    std::unique_ptr<FileDialogs> dialogs_;
    std::optional<conversion::RunOutcome> lastRunOutcome_;
    // The window was closed during a run: the run was stopped and the window closes as soon as
    // the run has returned.
    bool isCloseRequested_ = false;
    WaterfallPanel* waterfallPanel_ = nullptr;
    // Opened with "Öffnen..." (or on the command line): the start button converts it without
    // the open dialog. Empty after a cancelled or refused opening.
    std::optional<InputChoice> openedInput_;
    std::optional<InputFacts> inputFacts_; // of the input chosen last
    double filledCentreKHz_ = 0.0;         // what the "Mitte" field got from the last input
    int shownKanalIndex_ = 0;              // "Ablage kHz" or "Frequenz kHz", as the field holds it
    std::int64_t blocksDone_ = 0;          // of the run in progress, for the progress bar
    std::string runOutputPath_;            // as the save dialog answered in this run
    QString resultPath_;                   // the output of the last run that wrote one
    bool isResultFolder_ = false;          // resultPath_ is the folder of a many-channel run
    QString channelFilesText_; // "3 Übertragungen, 3 Dateien": what the last channel run wrote
    QString foundText_;        // "3 Kanäle (1 Störlinie ausgelassen)": the last search's finding
    std::optional<conversion::MultiChannelResult> lastChannelRun_;
    std::string channelFolder_;   // the folder chosen last for a many-channel run
    std::string channelFilePath_; // the channel file loaded or saved last
    std::unique_ptr<SoundOutput> soundOutput_;
    std::unique_ptr<ChannelPlayer> player_;
    std::unique_ptr<FilePlayer> filePlayer_; // a transmission's file, double-clicked
    double listenSeconds_ = 0.0;  // where "Anhören" starts: the time clicked in the waterfall
    bool hasListenStart_ = false; // a time was clicked (its marker is shown)
    QTimer* playTimer_ = nullptr; // moves the play marker
    bool isWaterfallPlaced_ = false;
    bool wasStopped_ = false;
    QString clippingText_; // "1234 Samples übersteuert (7,0 %)" or empty

    QLabel* Label1 = nullptr;
    QPushButton* ButtonIQConversion = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonOeffnen = nullptr;
    QLabel* LabelEingabe = nullptr;         // the opened input's name
    QProgressBar* ProgressBarRun = nullptr; // beside the remaining time
    QLabel* LabelErgebnis = nullptr;        // the output's path; a click opens its folder
    QLabel* LabelFirGrenze = nullptr;       // the filter's cut-off at the input's rate
    QLabel* LabelMode = nullptr;
    QComboBox* ComboBoxWaveDemod = nullptr;
    QLabel* LabelWavetyp = nullptr;
    QLabel* LabelSamplerate = nullptr;
    QLabel* LabelWaveLength = nullptr;
    QLabel* LabelDauer = nullptr;
    QLabel* LabelChunk = nullptr;
    QLabel* LabelZeit = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* CheckBoxComplex16s = nullptr;
    QLabel* LabelSamplerateCpx16s = nullptr;
    QLineEdit* EditSamplerateCpx16s = nullptr;
    QGroupBox* GroupBoxConfigDemod = nullptr;
    QCheckBox* CheckBoxAMHPF = nullptr;
    TNumEdit* NumEditAMDCAlpha = nullptr;
    QLabel* LabelAMDCAlpha = nullptr;
    QComboBox* ComboBoxFirFilter = nullptr;
    QLabel* LabelFirFilter = nullptr;
    QComboBox* ComboBoxDecimation = nullptr;
    QLabel* LabelDecimation = nullptr;
    TNumEdit* NumEditAmplifier = nullptr;
    QLabel* LabelAmplifier = nullptr;

    // "Empfang": tuning to a channel; checked, the conversion runs through the tuned path.
    QGroupBox* GroupBoxEmpfang = nullptr;
    QComboBox* ComboBoxKanal = nullptr; // the field below is the offset or the frequency
    TNumEdit* NumEditKanal = nullptr;
    QLabel* LabelMitte = nullptr;
    TNumEdit* NumEditMitte = nullptr;
    QLabel* LabelBandbreite = nullptr;
    TNumEdit* NumEditBandbreite = nullptr;
    QLabel* LabelAudiorate = nullptr;
    TNumEdit* NumEditAudiorate = nullptr;
    QLabel* LabelDeemphase = nullptr;
    QComboBox* ComboBoxDeemphase = nullptr;
    QCheckBox* CheckBoxAGC = nullptr;
    // Many channels in one run: Ctrl-click in the waterfall adds one to the table.
    QLabel* LabelSquelch = nullptr;
    QComboBox* ComboBoxSquelch = nullptr; // aus, auto, or a level in dB typed in
    // What the closed squelch leaves without "einzeln speichern": nothing, or silence.
    QLabel* LabelSquelchModus = nullptr;
    QComboBox* ComboBoxSquelchModus = nullptr; // auslassen, stumm
    QCheckBox* CheckBoxEinzeln = nullptr;      // a file per transmission
    QLabel* LabelAbstand = nullptr;            // auto squelch: dB above the noise floor
    QDoubleSpinBox* SpinAbstand = nullptr;
    QLabel* LabelNachlauf = nullptr; // hang
    QDoubleSpinBox* SpinNachlauf = nullptr;
    QLabel* LabelMindestlaenge = nullptr;
    QDoubleSpinBox* SpinMindestlaenge = nullptr;
    QLabel* LabelVorlauf = nullptr; // pre-roll of each file with "einzeln speichern"
    QDoubleSpinBox* SpinVorlauf = nullptr;
    QCheckBox* CheckBoxBericht = nullptr;      // the JSON report beside the files
    QCheckBox* CheckBoxAnnotationen = nullptr; // the SigMF description
    QCheckBox* CheckBoxAktivitaet = nullptr;   // the activity map
    QGroupBox* GroupBoxSquelch = nullptr;
    QGroupBox* GroupBoxKanaele = nullptr;
    ChannelTable* TabelleKanaele = nullptr;
    QPushButton* ButtonKanalEntfernen = nullptr;
    QPushButton* ButtonKanaeleLaden = nullptr;
    QPushButton* ButtonKanaeleSpeichern = nullptr;
    QPushButton* ButtonKanaeleFinden = nullptr; // enabled while a recording is open
    QLabel* LabelRaster = nullptr;
    QDoubleSpinBox* SpinRaster = nullptr; // Ctrl-clicks snap to it (kHz; 0: no snapping)
    QGroupBox* GroupBoxGehoert = nullptr;
    QTableWidget* TabelleUebertragungen = nullptr;
    QPushButton* ButtonAnhoeren = nullptr;
    QLabel* LabelAnhoeren = nullptr; // where playing starts
    bool isRunning_ = false;
};

} // namespace quarnel::ui
