#include "ui/unit_Quarnel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include "conversion/tuning.h"
#include "recording_files/hertz_text.h"
#include "ui/app_icon.h"
#include "ui/channel_player.h"
#include "ui/channel_table.h"
#include "ui/filter_cutoff.h"
#include "ui/form_controls.h"
#include "ui/numedit.h"
#include "ui/qt_file_dialogs.h"
#include "ui/sound_output.h"
#include "ui/waterfall_panel.h"

namespace quarnel::ui {

namespace {

// Debian's fonts-wine carries a Tahoma-compatible face that fontconfig does not list.
const char* const kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

// The layout is designed for Tahoma at 11 pixels (Label1 at 16).
constexpr int kFontPixels = 11;
constexpr int kStatusFontPixels = 16;

// The widest label against its designed width: a fallback face is made small enough for it.
const char* const kWidestLabelText = "FirFilter bei Demodulation";
constexpr int kWidestLabelWidth = 121;

// The window's texts, each in one place.
const char* const kReady = "Ready";
const char* const kWorking = "Working...";

// The window's size at start: the designed controls, tuning and squelch beside them, and the
// tables below with a few rows each.
constexpr int kDefaultWidth = 980;
constexpr int kDefaultHeight = 560;

// The mode combo's items, by outputMode.
const QStringList kModeItems{"Real", "Real inv.", "FM", "AM", "USB", "LSB"};
// The filter combo's items, by lowpassFilter.
const QStringList kKanalItems{"Ablage kHz", "Frequenz kHz"};
// "Standard": 50 us for broadcast FM, none otherwise.
const QStringList kDeemphaseItems{"Standard", "50 µs", "75 µs", "ohne"};
constexpr std::array<conversion::Deemphasis, 4> kDeemphaseChoices{
    conversion::Deemphasis::ModeDefault, conversion::Deemphasis::Us50, conversion::Deemphasis::Us75,
    conversion::Deemphasis::None};
const QStringList kFilterItems{"ohne", "800 Hz", "1600 Hz", "3200 Hz", "7200 Hz", "14400 Hz"};
// The decimation combo's items and the factor each stands for.
const QStringList kDecimationItems{"1", "2", "4", "6"};
constexpr std::array<std::uint8_t, 4> kDecimationFactors{1, 2, 4, 6};

// A pixel size at which `family` shows the widest label within its designed width.
int fallbackPixelSize(const QString& family) {
    int pixels = kFontPixels;
    for (; pixels > 9; --pixels) {
        QFont font(family);
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(QString::fromUtf8(kWidestLabelText)) <=
            kWidestLabelWidth) {
            break;
        }
    }
    return pixels;
}

QFont windowFont() {
    const QString family = windowFontFamily();
    QFont font(family);
    font.setPixelSize(family == QLatin1String("Tahoma") ? kFontPixels : fallbackPixelSize(family));
    return font;
}

} // namespace

QString windowFontFamily() {
    static const QString family = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
            return QStringLiteral("Tahoma");
        }
        if (QFile::exists(QString::fromLatin1(kTahomaFile))) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kTahomaFile));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (families.contains(QStringLiteral("Tahoma"))) {
                return QStringLiteral("Tahoma");
            }
        }
        for (const char* fallback : {"Liberation Sans", "DejaVu Sans"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(fallback))) {
                return QString::fromLatin1(fallback);
            }
        }
        return QFont().defaultFamily();
    }();
    return family;
}

TQuarnelForm::TQuarnelForm(QWidget* parent)
    : QWidget(parent), state_(std::make_unique<ConverterState>()),
      dialogs_(std::make_unique<QtFileDialogs>(this)) {
    setObjectName(QStringLiteral("QuarnelForm"));
    setWindowTitle(QStringLiteral("Quarnel"));
    setWindowIcon(quarnelIcon());
    setFont(windowFont());
    // Background in the button-face colour, as the controls' own surfaces.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);
    createControls();
    // Room for every caption and a few rows of both tables.
    resize(sizeHint().expandedTo(QSize(kDefaultWidth, kDefaultHeight)));
    arrangeTabOrder();
    waterfallPanel_ = new WaterfallPanel(this);
    soundOutput_ = std::make_unique<QtSoundOutput>();

    // The settings that are read, not handed over by a handler, start from the controls.
    state_->settings.outputGain = NumEditAmplifier->Wert();
    state_->headerlessRateText = EditSamplerateCpx16s->text().toStdString();
    state_->decimalSeparator = QLocale().decimalPoint().toStdString();

    connectHandlers();
}

TQuarnelForm::~TQuarnelForm() {
    stopListening(); // the device's source reads the player
}

void TQuarnelForm::createControls() {
    // The designed controls keep their places in a panel of their own; the parts added beside
    // them (tuning, squelch, the tables) are laid out around it and grow with the window.
    auto* design = new QWidget(this);
    design->setObjectName(QStringLiteral("PanelEntwurf"));
    createDesignedControls(design);
    createDemodulationGroup(design);
    createReceptionGroup();
    createChannelControls();
    arrangeLayout(design);
}

// Start, stop, open, the mode, the information labels and the headerless input's rate.
void TQuarnelForm::createDesignedControls(QWidget* design) {
    Label1 = placeLabel(design, "Label1", 49, 3, 43, 19, kReady);
    QFont statusFont = font();
    statusFont.setPixelSize(statusFont.pixelSize() * kStatusFontPixels / kFontPixels);
    Label1->setFont(statusFont);
    growToFit(Label1);

    ButtonIQConversion = place<QPushButton>(design, "ButtonIQConversion", 5, 28, 114, 24);
    ButtonIQConversion->setText(QStringLiteral("Start IQ-Conversion"));
    ButtonIQConversion->setToolTip(QString::fromUtf8(
        "Start der Complex to Real Wandlung oder auch Demodulation eines IQ-Files"));

    ButtonStop = place<QPushButton>(design, "ButtonStop", 125, 28, 69, 24);
    ButtonStop->setText(QStringLiteral("Stop"));
    ButtonStop->setToolTip(
        QString::fromUtf8("Abbruch der Complex to Real Wandlung oder Demodulation"));

    ButtonOeffnen = place<QPushButton>(design, "ButtonOeffnen", 200, 28, 69, 24);
    ButtonOeffnen->setText(QString::fromUtf8("Öffnen..."));
    ButtonOeffnen->setToolTip(
        lines({"Eine Aufnahme öffnen und ihren Wasserfall zeigen, ohne sie umzuwandeln;",
               "dort den Kanal anklicken, dann wandelt Start diese Aufnahme um"}));
    growToFit(ButtonOeffnen);
    LabelEingabe = placeLabel(design, "LabelEingabe", 150, 8, 150, 13, "");
    LabelEingabe->resize(150, LabelEingabe->height());

    LabelMode = placeLabel(design, "LabelMode", 33, 52, 26, 13, "Mode");
    LabelMode->setToolTip(lines({"Mode:  IQ nach Real Wandlung oder Demodulation",
                                 "die Demodulation erfolgt ohne weitere Filterung"}));

    ComboBoxWaveDemod = placeCombo(design, "ComboBoxWaveDemod", 5, 65, 80, 21, kModeItems);
    ComboBoxWaveDemod->setToolTip(
        lines({"Mode:  IQ nach Real Wandlung oder Demodulation",
               "die Demodulation erfolgt wahlweise mit Filterung und Sampleratereduktion", ""}));

    LabelWavetyp = placeLabel(design, "LabelWavetyp", 94, 60, 44, 13, "Wavetyp");
    LabelSamplerate = placeLabel(design, "LabelSamplerate", 98, 79, 54, 13, "Samplerate");
    LabelWaveLength = placeLabel(design, "LabelWaveLength", 98, 96, 61, 13, "WaveLength");
    LabelDauer = placeLabel(design, "LabelDauer", 98, 115, 29, 13, "Dauer");
    LabelChunk = placeLabel(design, "LabelChunk", 180, 115, 30, 13, "Chunk");
    LabelChunk->setVisible(false);

    LabelZeit = placeLabel(design, "LabelZeit", 8, 92, 84, 13, "Bearbeitungszeit:");
    LabelZeit->setToolTip(QString::fromUtf8("Restzeit für die Umwandlung in ein Realwavefile"));
    Label3 = placeLabel(design, "Label3", 8, 111, 29, 13, "Dauer");
    // Beside the remaining time ("00:00:00" ends near x = 52), up to the information labels.
    ProgressBarRun = place<QProgressBar>(design, "ProgressBarRun", 58, 112, 36, 11);
    ProgressBarRun->setTextVisible(false);
    ProgressBarRun->setVisible(false);

    LabelErgebnis = placeLabel(this, "LabelErgebnis", 5, 253, 482, 15, "");
    LabelErgebnis->setMinimumWidth(200);
    LabelErgebnis->setMinimumHeight(LabelErgebnis->fontMetrics().height() + 2);
    LabelErgebnis->setTextFormat(Qt::RichText);
    LabelErgebnis->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    CheckBoxComplex16s = place<QCheckBox>(design, "CheckBoxComplex16s", 216, 51, 73, 17);
    CheckBoxComplex16s->setText(QStringLiteral("Complex16s"));
    CheckBoxComplex16s->setToolTip(lines({"Bearbeitung IQ-File des HackRF mit 2x8 bit",
                                          "die Speicherung erfolgt als 16-Bit Wavefile"}));
    growToFit(CheckBoxComplex16s);

    LabelSamplerateCpx16s =
        placeLabel(design, "LabelSamplerateCpx16s", 224, 74, 54, 13, "Samplerate");
    EditSamplerateCpx16s = place<QLineEdit>(design, "EditSamplerateCpx16s", 216, 93, 73, 21);
    EditSamplerateCpx16s->setText(QStringLiteral("48000"));
    EditSamplerateCpx16s->setToolTip(QString::fromUtf8(
        "da das complex16s File keinen Header hat, muss die samplerate eingegeben werden. "
        "Danach wird die Samplerate des Ausgabe-Wavefiles angepasst "));
}

// "Einstellungen bei Demodulation": AM high-pass, filter, decimation and gain.
void TQuarnelForm::createDemodulationGroup(QWidget* design) {
    GroupBoxConfigDemod = place<QGroupBox>(design, "GroupBoxConfigDemod", 5, 134, 208, 115);
    GroupBoxConfigDemod->setTitle(QStringLiteral("Einstellungen bei Demodulation"));
    QWidget* group = GroupBoxConfigDemod;

    CheckBoxAMHPF = place<QCheckBox>(group, "CheckBoxAMHPF", 10, 16, 68, 17);
    CheckBoxAMHPF->setText(QStringLiteral("AM-HP Ein"));
    CheckBoxAMHPF->setToolTip(QStringLiteral("Hochpassfilter bei AM-Demodulation"));
    growToFit(CheckBoxAMHPF);

    NumEditAMDCAlpha = place<TNumEdit>(group, "NumEditAMDCAlpha", 84, 16, 41, 21);
    NumEditAMDCAlpha->applyDescription(
        {.Stellen = 6, .NachkommaStellen = 4, .KommaSymbol = QChar(u','), .Wert = 0.999});
    NumEditAMDCAlpha->setMaxLength(6);
    NumEditAMDCAlpha->setEnabled(false); // the coefficient is fixed in this version
    LabelAMDCAlpha = placeLabel(group, "LabelAMDCAlpha", 131, 17, 41, 13, "DCAlpha");

    ComboBoxFirFilter = placeCombo(group, "ComboBoxFirFilter", 10, 39, 65, 21, kFilterItems);
    ComboBoxFirFilter->setEnabled(false);
    LabelFirFilter =
        placeLabel(group, "LabelFirFilter", 81, 43, 121, 13, "FirFilter bei Demodulation");
    LabelFirFilter->setToolTip(
        lines({"die angegebene Bandbreite stimmt nur bei 48 kHz Samplerate",
               "bei anderen Sampleraten ist sie entsprechend größer oder kleiner"}));
    // Beside the group, on the filter's row.
    LabelFirGrenze = placeLabel(design, "LabelFirGrenze", 216, 177, 86, 13, "");
    LabelFirGrenze->resize(86, LabelFirGrenze->height());
    LabelFirGrenze->setToolTip(
        lines({"Grenzfrequenz (-6 dB) des Filters bei der Samplerate dieser Aufnahme"}));

    ComboBoxDecimation = placeCombo(group, "ComboBoxDecimation", 11, 62, 64, 21, kDecimationItems);
    ComboBoxDecimation->setEnabled(false);
    LabelDecimation =
        placeLabel(group, "LabelDecimation", 81, 62, 114, 13, "Decimation bei Filterung");
    LabelDecimation->setToolTip(lines({"Reduzierung der Samplerate bei aktivierter Filterung",
                                       "die Grenzfrequenz des Firfilters beachten !"}));

    NumEditAmplifier = place<TNumEdit>(group, "NumEditAmplifier", 12, 85, 63, 21);
    NumEditAmplifier->applyDescription(
        {.Stellen = 12, .NachkommaStellen = 0, .KommaSymbol = QChar(u','), .Wert = 1.0});
    LabelAmplifier = placeLabel(group, "LabelAmplifier", 81, 85, 120, 13, "Ausgangsverstärkung");
    LabelAmplifier->setToolTip(QString::fromUtf8("Versärkung des Signals im Ausgangs-Wavefiles"));
}

// "Empfang": the channel to tune to, its bandwidth, audio rate, de-emphasis, AGC, listening.
void TQuarnelForm::createReceptionGroup() {
    GroupBoxEmpfang = place<QGroupBox>(this, "GroupBoxEmpfang", 306, 5, 180, 190);
    GroupBoxEmpfang->setTitle(QStringLiteral("Empfang"));
    GroupBoxEmpfang->setCheckable(true);
    GroupBoxEmpfang->setChecked(false);
    GroupBoxEmpfang->setEnabled(false);
    GroupBoxEmpfang->setToolTip(
        lines({"Einen Kanal in der Aufnahme wählen und als Audio ausgeben",
               "(FM, AM, USB, LSB; ohne Haken wie bisher die Mitte der Aufnahme)"}));
    QWidget* empfang = GroupBoxEmpfang;
    ComboBoxKanal = placeCombo(empfang, "ComboBoxKanal", 8, 20, 92, 21, kKanalItems);
    ComboBoxKanal->setToolTip(
        lines({"Ablage: Abstand des Trägers von der Mitte der Aufnahme",
               "Frequenz: Frequenz des Trägers (braucht die Mittenfrequenz)"}));
    NumEditKanal = place<TNumEdit>(empfang, "NumEditKanal", 104, 20, 68, 21);
    NumEditKanal->applyDescription(
        {.Stellen = 12, .NachkommaStellen = 3, .KommaSymbol = QChar(u','), .Wert = 0.0});
    LabelMitte = placeLabel(empfang, "LabelMitte", 8, 50, 90, 13, "Mitte kHz");
    NumEditMitte = place<TNumEdit>(empfang, "NumEditMitte", 104, 46, 68, 21);
    NumEditMitte->applyDescription(
        {.Stellen = 12, .NachkommaStellen = 3, .KommaSymbol = QChar(u','), .Wert = 0.0});
    NumEditMitte->setToolTip(QString::fromUtf8("Mittenfrequenz der Aufnahme (0: unbekannt)"));
    NumEditMitte->setEnabled(false);
    LabelBandbreite = placeLabel(empfang, "LabelBandbreite", 8, 76, 90, 13, "Bandbreite kHz");
    NumEditBandbreite = place<TNumEdit>(empfang, "NumEditBandbreite", 104, 72, 68, 21);
    NumEditBandbreite->applyDescription(
        {.Stellen = 8, .NachkommaStellen = 1, .KommaSymbol = QChar(u','), .Wert = 200.0});
    NumEditBandbreite->setToolTip(
        lines({"FM 200 kHz Rundfunk, unter 100 kHz Schmalband-FM", "AM 10 kHz, USB/LSB 3 kHz"}));
    LabelAudiorate = placeLabel(empfang, "LabelAudiorate", 8, 102, 90, 13, "Audiorate Hz");
    NumEditAudiorate = place<TNumEdit>(empfang, "NumEditAudiorate", 104, 98, 68, 21);
    NumEditAudiorate->applyDescription(
        {.Stellen = 6, .NachkommaStellen = 0, .KommaSymbol = QChar(u','), .Wert = 48000.0});
    LabelDeemphase = placeLabel(empfang, "LabelDeemphase", 8, 128, 90, 13, "De-Emphase");
    ComboBoxDeemphase = placeCombo(empfang, "ComboBoxDeemphase", 104, 124, 68, 21, kDeemphaseItems);
    ComboBoxDeemphase->setToolTip(lines({"nur bei FM; Standard: 50 µs bei Rundfunk, sonst ohne"}));
    CheckBoxAGC = place<QCheckBox>(empfang, "CheckBoxAGC", 8, 152, 46, 17);
    CheckBoxAGC->setText(QStringLiteral("AGC"));
    CheckBoxAGC->setToolTip(QString::fromUtf8("automatische Verstärkungsregelung (AM, USB, LSB)"));
    growToFit(CheckBoxAGC);

    ButtonAnhoeren = place<QPushButton>(empfang, "ButtonAnhoeren", 8, 176, 80, 21);
    ButtonAnhoeren->setText(QString::fromUtf8("Anhören"));
    ButtonAnhoeren->setToolTip(
        lines({"den Kanal aus der Aufnahme hören, ab der Zeit, die im Wasserfall angeklickt",
               "wurde: derselbe Empfang, den die Umwandlung schreibt"}));
    LabelAnhoeren = placeLabel(empfang, "LabelAnhoeren", 96, 180, 76, 13, "ab 0,0 s");

    // Each control on a row of the group, captions left, fields right, the group as wide as its
    // widest caption needs.
    auto* empfangGrid = new QGridLayout(empfang);
    const std::pair<QWidget*, QWidget*> empfangRows[] = {
        {ComboBoxKanal, NumEditKanal},        {LabelMitte, NumEditMitte},
        {LabelBandbreite, NumEditBandbreite}, {LabelAudiorate, NumEditAudiorate},
        {LabelDeemphase, ComboBoxDeemphase},  {CheckBoxAGC, nullptr},
        {ButtonAnhoeren, LabelAnhoeren}};
    int row = 0;
    for (const auto& [left, right] : empfangRows) {
        empfangGrid->addWidget(left, row, 0);
        if (right != nullptr) {
            empfangGrid->addWidget(right, row, 1);
        }
        ++row;
    }
    empfangGrid->setRowStretch(row, 1);
}

// The designed panel top left, tuning and squelch beside it, the tables below over the whole
// width, and the result line at the bottom; the tables take what the window grows by.
void TQuarnelForm::arrangeLayout(QWidget* design) {
    QRect used(0, 0, 302, 253);
    for (const QWidget* child : design->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        used = used.united(child->geometry());
    }
    design->setFixedSize(used.right() + 1, used.bottom() + 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->addWidget(design, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(GroupBoxEmpfang, 0, 1);
    grid->addWidget(GroupBoxSquelch, 0, 2);
    auto* tables = new QHBoxLayout;
    tables->setContentsMargins(5, 0, 0, 0);
    tables->addWidget(GroupBoxKanaele, 1);
    tables->addWidget(GroupBoxGehoert, 1);
    grid->addLayout(tables, 1, 0, 1, 4);
    grid->addWidget(LabelErgebnis, 2, 0, 1, 4);
    LabelErgebnis->setContentsMargins(5, 0, 0, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void TQuarnelForm::arrangeTabOrder() {
    const std::array<QWidget*, 10> order{
        ButtonStop,         ButtonIQConversion,  ComboBoxWaveDemod, CheckBoxAMHPF,
        NumEditAMDCAlpha,   ComboBoxDecimation,  ComboBoxFirFilter, NumEditAmplifier,
        CheckBoxComplex16s, EditSamplerateCpx16s};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

void TQuarnelForm::connectHandlers() {
    connect(ButtonIQConversion, &QPushButton::clicked, this,
            &TQuarnelForm::ButtonIQConversionClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TQuarnelForm::ButtonStopClick);
    connect(ButtonOeffnen, &QPushButton::clicked, this, &TQuarnelForm::ButtonOeffnenClick);
    connect(LabelErgebnis, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    // A choice from the list changes the index; typing changes only the text. Both count.
    for (auto [combo, handler] :
         {std::pair{ComboBoxWaveDemod, &TQuarnelForm::ComboBoxWaveDemodChange},
          std::pair{ComboBoxFirFilter, &TQuarnelForm::ComboBoxFirFilterChange},
          std::pair{ComboBoxDecimation, &TQuarnelForm::ComboBoxDecimationChange}}) {
        connect(combo, &QComboBox::currentIndexChanged, this, handler);
        connect(combo, &QComboBox::editTextChanged, this, handler);
    }
    connect(CheckBoxAMHPF, &QCheckBox::clicked, this, &TQuarnelForm::CheckBoxAMHPFClick);
    connect(CheckBoxComplex16s, &QCheckBox::clicked, this, &TQuarnelForm::CheckBoxComplex16sClick);
    connect(NumEditAMDCAlpha, &TNumEdit::changed, this, &TQuarnelForm::NumEditAMDCAlphaChange);
    connect(NumEditAmplifier, &TNumEdit::changed, this, &TQuarnelForm::NumEditAmplifierChange);
    connect(EditSamplerateCpx16s, &QLineEdit::textChanged, this,
            &TQuarnelForm::EditSamplerateCpx16sChange);
    connect(GroupBoxEmpfang, &QGroupBox::toggled, this, &TQuarnelForm::EmpfangChange);
    for (QComboBox* combo : {ComboBoxKanal, ComboBoxDeemphase}) {
        connect(combo, &QComboBox::currentIndexChanged, this, &TQuarnelForm::EmpfangChange);
        connect(combo, &QComboBox::editTextChanged, this, &TQuarnelForm::EmpfangChange);
    }
    connect(CheckBoxAGC, &QCheckBox::toggled, this, &TQuarnelForm::EmpfangChange);
    for (TNumEdit* edit : {NumEditKanal, NumEditMitte, NumEditBandbreite, NumEditAudiorate}) {
        connect(edit, &TNumEdit::changed, this, &TQuarnelForm::EmpfangChange);
    }
    connect(waterfallPanel_, &WaterfallPanel::offsetChosen, this,
            &TQuarnelForm::WaterfallOffsetChosen);
    connect(waterfallPanel_, &WaterfallPanel::channelAdded, this,
            &TQuarnelForm::WaterfallChannelAdded);
    connect(ButtonKanalEntfernen, &QPushButton::clicked, this,
            &TQuarnelForm::ButtonKanalEntfernenClick);
    connect(ComboBoxSquelch, &QComboBox::currentIndexChanged, this,
            &TQuarnelForm::ComboBoxSquelchChange);
    connect(ComboBoxSquelch, &QComboBox::editTextChanged, this,
            &TQuarnelForm::ComboBoxSquelchChange);
    connect(CheckBoxEinzeln, &QCheckBox::toggled, this, &TQuarnelForm::ComboBoxSquelchChange);
    connect(GroupBoxEmpfang, &QGroupBox::toggled, this, &TQuarnelForm::ComboBoxSquelchChange);
    connect(ButtonKanaeleLaden, &QPushButton::clicked, this,
            &TQuarnelForm::ButtonKanaeleLadenClick);
    connect(ButtonKanaeleSpeichern, &QPushButton::clicked, this,
            &TQuarnelForm::ButtonKanaeleSpeichernClick);
    connect(ButtonKanaeleFinden, &QPushButton::clicked, this,
            &TQuarnelForm::ButtonKanaeleFindenClick);
    connect(TabelleKanaele, &ChannelTable::channelsChanged, this,
            &TQuarnelForm::showListOnWaterfall);
    connect(TabelleKanaele, &ChannelTable::editRefused, this,
            [this](const QString& message) { dialogs_->message(message); });
    connect(TabelleUebertragungen, &QTableWidget::itemSelectionChanged, this,
            &TQuarnelForm::TabelleUebertragungenSelect);
    connect(TabelleUebertragungen, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { TabelleUebertragungenDoubleClick(row); });
    connect(ButtonAnhoeren, &QPushButton::clicked, this, &TQuarnelForm::ButtonAnhoerenClick);
    connect(waterfallPanel_, &WaterfallPanel::timeChosen, this, &TQuarnelForm::WaterfallTimeChosen);
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(100);
    connect(playTimer_, &QTimer::timeout, this, &TQuarnelForm::showPlayPosition);
}

// A click into the waterfall tunes to that place on the channel raster: "Empfang" on, the
// offset in kHz.
void TQuarnelForm::WaterfallOffsetChosen(double offsetHz) {
    if (!GroupBoxEmpfang->isEnabled()) {
        waterfallPanel_->setChannel(channelOnWaterfall()); // no tuning now: as it was
        return;
    }
    const QSignalBlocker blockGroup(GroupBoxEmpfang);
    const QSignalBlocker blockKanal(ComboBoxKanal);
    GroupBoxEmpfang->setChecked(true);
    // In "Frequenz kHz" the click gives the frequency, where the centre is known; either on the
    // channel raster.
    const auto centre = knownCentreHz();
    if (selectedIndex(ComboBoxKanal) == 1 && centre) {
        NumEditKanal->setValue(snappedToRaster(*centre + offsetHz) / 1000.0); // EmpfangChange
    } else {
        ComboBoxKanal->setCurrentIndex(0);
        ComboBoxKanal->setEditText(kKanalItems.front());
        NumEditKanal->setValue(snappedToRaster(offsetHz) / 1000.0);
    }
    EmpfangChange();
}

void TQuarnelForm::placeWaterfallBeside() {
    if (isWaterfallPlaced_ || screen() == nullptr) {
        return;
    }
    isWaterfallPlaced_ = true;
    constexpr int kLeast = 400; // narrower, the picture's labels crowd
    const QRect screenRect = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int roomRight = screenRect.right() - frame.right();
    const int roomBelow = screenRect.bottom() - frame.bottom();
    if (roomRight >= kLeast) {
        waterfallPanel_->resize(std::min(waterfallPanel_->width(), roomRight - 8),
                                std::min(waterfallPanel_->height(), screenRect.height() - 40));
        waterfallPanel_->move(frame.right() + 1, frame.top());
    } else if (roomBelow >= kLeast) {
        waterfallPanel_->resize(std::min(waterfallPanel_->width(), screenRect.width()),
                                roomBelow - 40);
        waterfallPanel_->move(frame.left(), frame.bottom() + 1);
    } else {
        // A screen too small for both: beside it all the same, where the user can move it in.
        waterfallPanel_->move(frame.right() + 1, frame.top());
    }
}

std::optional<double> TQuarnelForm::knownCentreHz() const {
    if (NumEditMitte->Wert() != 0.0) {
        return NumEditMitte->Wert() * 1000.0;
    }
    return inputFacts_ ? inputFacts_->centreFrequencyHz : std::nullopt;
}

// The channel the tuning keeps, as the waterfall draws it: centred on the carrier, beside it
// for a sideband. Empty without tuning or when the carrier's place in the band is unknown.
std::optional<pictures::ChannelMark> TQuarnelForm::channelOnWaterfall() const {
    const conversion::TuningSettings& tuning = state_->settings.tuning;
    if (!tuning.isActive()) {
        return std::nullopt;
    }
    std::optional<double> carrier = tuning.offsetHz;
    // Without a centre of its own the run takes the recording's, as here.
    const std::optional<double> recordingCentre =
        tuning.centreFrequencyHz ? tuning.centreFrequencyHz
                                 : (inputFacts_ ? inputFacts_->centreFrequencyHz : std::nullopt);
    if (!carrier && tuning.frequencyHz && recordingCentre) {
        carrier = *tuning.frequencyHz - *recordingCentre;
    }
    if (!carrier) {
        return std::nullopt;
    }
    const auto mode = state_->settings.outputMode;
    const double bandwidth =
        tuning.bandwidthHz.value_or(conversion::defaultBandwidthHz(conversion::modeIndex(mode)));
    const double centre = mode == conversion::OutputMode::USB   ? *carrier + bandwidth / 2
                          : mode == conversion::OutputMode::LSB ? *carrier - bandwidth / 2
                                                                : *carrier;
    return pictures::ChannelMark{centre, bandwidth};
}

void TQuarnelForm::EmpfangChange() {
    const int kanal = selectedIndex(ComboBoxKanal);
    if (kanal >= 0 && shownKanalIndex_ >= 0 && kanal != shownKanalIndex_) {
        // Between offset and frequency the channel stays where it is, where the centre is known.
        if (const auto centre = knownCentreHz()) {
            const QSignalBlocker blockKanal(NumEditKanal);
            const double hz = NumEditKanal->Wert() * 1000.0;
            NumEditKanal->setValue((kanal == 1 ? hz + *centre : hz - *centre) / 1000.0);
        }
    }
    shownKanalIndex_ = kanal;
    const bool isFrequency = kanal == 1;
    NumEditMitte->setEnabled(isFrequency);
    conversion::TuningSettings tuning;
    if (GroupBoxEmpfang->isChecked() &&
        conversion::isDemodulatingMode(state_->settings.outputMode)) {
        const double kanalHz = NumEditKanal->Wert() * 1000.0;
        if (isFrequency) {
            tuning.frequencyHz = kanalHz;
            if (NumEditMitte->Wert() != 0.0) {
                tuning.centreFrequencyHz = NumEditMitte->Wert() * 1000.0;
            }
        } else {
            tuning.offsetHz = kanalHz;
        }
        tuning.bandwidthHz = NumEditBandbreite->Wert() * 1000.0;
        tuning.audioRateHz = NumEditAudiorate->Wert();
        const int deemphase = selectedIndex(ComboBoxDeemphase);
        if (deemphase >= 0 && deemphase < static_cast<int>(kDeemphaseChoices.size())) {
            tuning.deemphasis = kDeemphaseChoices[static_cast<std::size_t>(deemphase)];
        }
        tuning.hasAgc = CheckBoxAGC->isChecked();
    }
    state_->settings.tuning = tuning;
    waterfallPanel_->setChannel(channelOnWaterfall());
    showCutoff();
    TabelleKanaele->setCentreHz(knownCentreHz());
    showListOnWaterfall();
    if (!isRunning_) {
        enableModeControls();
    }
    // Live: what is heard follows the settings, from where it is.
    if (player_ && soundOutput_->isPlaying()) {
        startListening(player_->startSeconds() + soundOutput_->playedSeconds());
    }
}

void TQuarnelForm::enableEmpfang() {
    GroupBoxEmpfang->setEnabled(!isRunning_ &&
                                conversion::isDemodulatingMode(state_->settings.outputMode));
    ComboBoxSquelchChange(); // the squelch's mode beside the group follows it
}

void TQuarnelForm::setFileDialogs(std::unique_ptr<FileDialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

void TQuarnelForm::showEvent(QShowEvent* event) {
    // A restore from the task bar is no new start: only a show by the program resets.
    if (!event->spontaneous() && !state_->isRunning) {
        FormShow();
    }
    QWidget::showEvent(event);
}

void TQuarnelForm::closeEvent(QCloseEvent* event) {
    // FormClose: a run in progress is stopped first. The run still writes its rest block and
    // completes the output, so the window may only go once the run has returned.
    if (ButtonStop->isEnabled()) {
        ButtonStop->click();
    }
    if (state_->isRunning) {
        isCloseRequested_ = true;
        event->ignore();
        return;
    }
    stopListening();
    waterfallPanel_->close();
    event->accept();
}

void TQuarnelForm::FormShow() {
    ConverterState& state = *state_;
    state.stopRequested = false;
    state.settings.decimation = conversion::Decimation::By1;
    {
        const QSignalBlocker blockDecimation(ComboBoxDecimation);
        const QSignalBlocker blockMode(ComboBoxWaveDemod);
        ComboBoxDecimation->setCurrentIndex(0);
        ComboBoxDecimation->setEditText(kDecimationItems.front());
        ComboBoxWaveDemod->setCurrentIndex(0);
        ComboBoxWaveDemod->setEditText(kModeItems.front());
    }
    state.settings.outputMode =
        static_cast<conversion::OutputMode>(selectedIndex(ComboBoxWaveDemod));
    ButtonStop->setEnabled(false);
    state.nameHasRateTag = false;
    state.isSigned8Input = false;
    state.engine.startRun();
    state.settings.amHighPassAlpha = NumEditAMDCAlpha->Wert();
}

// Opening an input is choosing it for the next start: the open dialog, then what the start's
// run would show of it (labels, refusal), its centre and its waterfall, where a channel can be
// clicked before anything is converted.
void TQuarnelForm::ButtonOeffnenClick() {
    if (state_->isRunning) {
        return;
    }
    DialogMemory& memory = state_->dialogs;
    openedInput_.reset(); // cancelled: the start button asks again, as designed
    const auto choice = dialogs_->open(memory.openDialogFilterIndex, memory.openDialogFileName);
    if (choice) {
        memory.openDialogFilterIndex = choice->filterIndex;
        memory.openDialogFileName = choice->path;
        takeInput(*choice, this);
    }
    showResult();
}

void TQuarnelForm::openRecording(const QString& path) {
    if (state_->isRunning) {
        return;
    }
    const InputChoice choice{QFileInfo(path).absoluteFilePath().toStdString(), kAllRecordingsEntry};
    state_->dialogs.openDialogFilterIndex = choice.filterIndex;
    state_->dialogs.openDialogFileName = choice.path;
    openedInput_.reset();
    takeInput(choice, this);
    showResult();
}

void TQuarnelForm::takeInput(const InputChoice& choice, conversion::RunHost* host) {
    // Listening starts again from the new recording's beginning.
    hasListenStart_ = false;
    foundText_.clear(); // what was found belongs to the recording before
    listenSeconds_ = 0.0;
    LabelAnhoeren->setText(QStringLiteral("ab 0,0 s"));
    stopListening();
    inputFacts_ = inspectChosenInput(*state_, choice, host);
    if (host != nullptr && inputFacts_->outcome == conversion::RunOutcome::Completed) {
        openedInput_ = choice;
    }
    // The centre the input states, unless the user typed one of his own into the field.
    const double shownKHz = NumEditMitte->Wert();
    if (shownKHz == 0.0 || shownKHz == filledCentreKHz_) {
        filledCentreKHz_ = inputFacts_->centreFrequencyHz.value_or(0.0) / 1000.0;
        NumEditMitte->setValue(filledCentreKHz_); // calls EmpfangChange
    }
    // The picture is drawn in the background while the user goes on.
    conversion::WaterfallRequest request;
    request.inputPath = choice.path;
    request.kind = inputKindOf(state_->isSigned8Input, choice.filterIndex);
    request.rateText = state_->headerlessRateText;
    request.look.centreFrequencyHz = inputFacts_->centreFrequencyHz;
    waterfallPanel_->showInput(request);
    const double rate = static_cast<double>(inputFacts_->inputRate);
    waterfallPanel_->setDurationSeconds(rate > 0 ? static_cast<double>(inputFacts_->frames) / rate
                                                 : 0.0);
    placeWaterfallBeside();
    waterfallPanel_->show();
    EmpfangChange();
}

// The filter's cut-off beside its box, where the filter acts: an untuned demodulating run of an
// input whose rate is known.
void TQuarnelForm::showCutoff() {
    std::optional<double> cutoff;
    if (inputFacts_ && !state_->settings.tuning.isActive() &&
        conversion::isDemodulatingMode(state_->settings.outputMode)) {
        double rate = static_cast<double>(inputFacts_->inputRate);
        if (inputFacts_->kind == conversion::InputKind::Raw16 ||
            inputFacts_->kind == conversion::InputKind::Signed8Iq) {
            // The field as it is now.
            rate = static_cast<double>(
                recording_files::validSampleRate(state_->headerlessRateText).value_or(0));
        }
        cutoff = filterCutoffHz(selectedIndex(ComboBoxFirFilter), rate);
    }
    setLabelText(LabelFirGrenze, cutoff ? filterCutoffText(*cutoff) : QString());
}

// The result line: the last run's output (a click opens its folder) and its clipping; before
// any output, the opened input.
void TQuarnelForm::showResult() {
    const QString input = openedInput_ ? QString::fromStdString(openedInput_->path) : QString();
    LabelEingabe->setText(input.isEmpty()
                              ? QString()
                              : LabelEingabe->fontMetrics().elidedText(
                                    QString::fromUtf8("Geöffnet: ") + QFileInfo(input).fileName(),
                                    Qt::ElideMiddle, LabelEingabe->width()));
    LabelEingabe->setToolTip(input);
    ButtonKanaeleFinden->setEnabled(openedInput_.has_value());
    const QString path = resultPath_.isEmpty() ? input : resultPath_;
    if (path.isEmpty()) {
        LabelErgebnis->clear();
        LabelErgebnis->setToolTip(QString());
        return;
    }
    const QString saved = isResultFolder_ ? QString::fromUtf8("gespeichert in: ")
                                          : QString::fromUtf8("gespeichert: ");
    const QString head = resultPath_.isEmpty() ? QString::fromUtf8("Geöffnet: ")
                         : wasStopped_         ? QString::fromUtf8("Angehalten, ") + saved
                                               : saved.left(1).toUpper() + saved.mid(1);
    const QString note = isResultFolder_ ? channelFilesText_ : clippingText_;
    const QString shownNote = resultPath_.isEmpty() ? foundText_ : note;
    const QString tail = shownNote.isEmpty() ? QString() : QString::fromUtf8(" – ") + shownNote;
    const QFontMetrics metrics = LabelErgebnis->fontMetrics();
    const int room = LabelErgebnis->width() - metrics.horizontalAdvance(head + tail) - 4;
    const QString shown =
        metrics.elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, std::max(room, 40));
    const QString folder = QUrl::fromLocalFile(!resultPath_.isEmpty() && isResultFolder_
                                                   ? QFileInfo(path).absoluteFilePath()
                                                   : QFileInfo(path).absolutePath())
                               .toString();
    LabelErgebnis->setText(
        head +
        QStringLiteral("<a href=\"%1\">%2</a>").arg(folder.toHtmlEscaped(), shown.toHtmlEscaped()) +
        tail.toHtmlEscaped());
    LabelErgebnis->setToolTip(head + path + tail + QString::fromUtf8("\nKlick: Ordner öffnen"));
}

void TQuarnelForm::ButtonIQConversionClick() {
    runOutputPath_.clear();
    clippingText_.clear();
    const bool isList = isChannelListRun();
    lastRunOutcome_ = isList ? runChannelList() : ui::ButtonIQConversionClick(*state_, *this);
    switch (*lastRunOutcome_) {
    case conversion::RunOutcome::Completed:
    case conversion::RunOutcome::Stopped:
        resultPath_ = QString::fromStdString(runOutputPath_);
        isResultFolder_ = isList;
        wasStopped_ = *lastRunOutcome_ == conversion::RunOutcome::Stopped;
        break;
    case conversion::RunOutcome::Cancelled:
        break; // the last result stays
    default:
        resultPath_.clear();
        break;
    }
    showResult();
    if (isCloseRequested_) {
        isCloseRequested_ = false;
        close();
    }
}

void TQuarnelForm::ButtonStopClick() {
    ui::ButtonStopClick(*state_);
}

void TQuarnelForm::ComboBoxWaveDemodChange() {
    const int mode = selectedIndex(ComboBoxWaveDemod);
    // No selection (-1) is kept as 255, a mode no processing belongs to.
    state_->settings.outputMode = static_cast<conversion::OutputMode>(mode);
    if (mode >= 2 && mode <= 5) {
        // Each mode brings its own channel width; the field shows it and may be changed.
        NumEditBandbreite->setValue(
            conversion::defaultBandwidthHz(static_cast<std::uint8_t>(mode)) / 1000.0);
    }
    enableModeControls();
    EmpfangChange(); // tuning belongs to the demodulating modes
}

// The enabling rules that follow the mode: filter and decimation, and "Empfang".
void TQuarnelForm::enableModeControls() {
    const int mode = selectedIndex(ComboBoxWaveDemod);
    enableEmpfang();
    // A tuned run limits its audio band and removes DC itself: the filter, its decimation and
    // the AM high-pass take no part in it. De-emphasis acts in FM only, the AGC in the others.
    const bool isTuned = state_->settings.tuning.isActive();
    CheckBoxAMHPF->setEnabled(!isTuned);
    LabelDeemphase->setEnabled(mode == 2);
    ComboBoxDeemphase->setEnabled(mode == 2);
    CheckBoxAGC->setEnabled(mode >= 3);
    ButtonAnhoeren->setEnabled(isTuned && !isRunning_);
    if (mode < 2 || isTuned) {
        ComboBoxFirFilter->setEnabled(false);
        ComboBoxDecimation->setEnabled(false);
        return;
    }
    ComboBoxFirFilter->setEnabled(true);
    if (selectedIndex(ComboBoxFirFilter) > 0) {
        ComboBoxDecimation->setEnabled(true);
    }
}

void TQuarnelForm::ComboBoxFirFilterChange() {
    const int filter = selectedIndex(ComboBoxFirFilter);
    state_->settings.lowpassFilter = static_cast<conversion::LowpassFilter>(filter);
    ComboBoxDecimation->setEnabled(filter > 0);
    showCutoff();
}

void TQuarnelForm::ComboBoxDecimationChange() {
    const int index = selectedIndex(ComboBoxDecimation);
    if (index >= 0 && index < static_cast<int>(kDecimationFactors.size())) {
        state_->settings.decimation = static_cast<conversion::Decimation>(
            kDecimationFactors[static_cast<std::size_t>(index)]);
    }
}

void TQuarnelForm::CheckBoxAMHPFClick() {
    state_->settings.hasAmHighPass = CheckBoxAMHPF->isChecked();
}

void TQuarnelForm::CheckBoxComplex16sClick() {
    const bool isChecked = CheckBoxComplex16s->isChecked();
    state_->dialogs.openDialogFilterIndex = isChecked ? 4 : 1;
    state_->isSigned8Input = isChecked;
}

// Writing Wert re-enters the handler once with the limited value, which only repeats the copy.
void TQuarnelForm::NumEditAMDCAlphaChange() {
    if (NumEditAMDCAlpha->Wert() > conversion::kAmHighPassAlphaRange.highest) {
        NumEditAMDCAlpha->setValue(conversion::kAmHighPassAlphaRange.highest);
    }
    if (NumEditAMDCAlpha->Wert() < conversion::kAmHighPassAlphaRange.lowest) {
        NumEditAMDCAlpha->setValue(conversion::kAmHighPassAlphaRange.lowest);
    }
    state_->settings.amHighPassAlpha = NumEditAMDCAlpha->Wert();
}

void TQuarnelForm::NumEditAmplifierChange() {
    if (NumEditAmplifier->Wert() > conversion::kGainRange.highest) {
        NumEditAmplifier->setValue(conversion::kGainRange.highest);
    }
    if (NumEditAmplifier->Wert() < conversion::kGainRange.lowest) {
        NumEditAmplifier->setValue(conversion::kGainRange.lowest);
    }
    state_->settings.outputGain = NumEditAmplifier->Wert();
}

void TQuarnelForm::EditSamplerateCpx16sChange() {
    state_->headerlessRateText = EditSamplerateCpx16s->text().toStdString();
    showCutoff();
}

void TQuarnelForm::setLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    growToFit(label);
}

std::optional<InputChoice> TQuarnelForm::chooseInput(int filterIndex,
                                                     const std::string& previousPath) {
    if (openedInput_) {
        // Opened beforehand, its waterfall on show: no open dialog. What the progress needs is
        // taken anew, as the check box or the rate field may have changed since.
        inputFacts_ = inspectChosenInput(*state_, *openedInput_, nullptr);
        return openedInput_;
    }
    auto choice = dialogs_->open(filterIndex, previousPath);
    if (choice) {
        // The run shows what it finds itself; here the centre, the waterfall and the facts.
        takeInput(*choice, nullptr);
    }
    return choice;
}

std::optional<OutputChoice> TQuarnelForm::chooseOutput(const OutputProposal& proposal) {
    auto choice = dialogs_->save(proposal);
    runOutputPath_ = choice ? choice->path : std::string();
    return choice;
}

void TQuarnelForm::showMessage(const std::string& text) {
    dialogs_->message(QString::fromStdString(text));
}

void TQuarnelForm::setLabel(conversion::InputLine label, const std::string& text) {
    QLabel* target = nullptr;
    switch (label) {
    case conversion::InputLine::Format:
        target = LabelWavetyp;
        break;
    case conversion::InputLine::SampleRate:
        target = LabelSamplerate;
        break;
    case conversion::InputLine::Length:
        target = LabelWaveLength;
        break;
    case conversion::InputLine::Duration:
        target = LabelDauer;
        break;
    case conversion::InputLine::Chunk:
        target = LabelChunk; // filled, never shown
        break;
    }
    setLabelText(target, QString::fromStdString(text));
}

void TQuarnelForm::setRunning(bool running) {
    isRunning_ = running; // the enabling rules below ask for it
    ButtonIQConversion->setEnabled(!running);
    ButtonOeffnen->setEnabled(!running);
    ButtonStop->setEnabled(running);
    // The input kind was fixed at the run's start; the box must not pretend otherwise.
    CheckBoxComplex16s->setEnabled(!running);
    // Mode, filter and decimation decide the output's format, fixed at the run's start too;
    // gain and the AM high-pass stay live.
    ComboBoxWaveDemod->setEnabled(!running);
    if (running) {
        ComboBoxFirFilter->setEnabled(false);
        ComboBoxDecimation->setEnabled(false);
    } else {
        enableModeControls(); // the enabling rules as before the run
    }
    // The tuned path too: its filters are built for the run; and the channels, squelch and what
    // is written beside the files are the run's.
    if (running) {
        stopListening();
    }
    GroupBoxSquelch->setEnabled(!running);
    GroupBoxKanaele->setEnabled(!running);
    enableEmpfang();
}

void TQuarnelForm::setWorking(bool working) {
    QPalette status = Label1->palette();
    status.setColor(QPalette::WindowText,
                    working ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    Label1->setPalette(status);
    setLabelText(Label1, QString::fromLatin1(working ? kWorking : kReady));
    LabelZeit->setVisible(working);
    Label3->setVisible(working);
    blocksDone_ = 0;
    const std::int64_t blocks = inputFacts_ ? inputFacts_->blocks : 0;
    ProgressBarRun->setRange(0, static_cast<int>(std::clamp<std::int64_t>(blocks, 0, 1 << 30)));
    ProgressBarRun->setValue(0);
    ProgressBarRun->setVisible(working);
    if (working) {
        ButtonStop->setEnabled(true);
        repaint();
    } else {
        ButtonStop->setEnabled(false);
    }
}

void TQuarnelForm::showRemaining(int hours, int minutes, int seconds) {
    // Hours are not wrapped at a day: a long recording may need more.
    setLabelText(Label3, QStringLiteral("%1:%2:%3")
                             .arg(hours, 2, 10, QChar(u'0'))
                             .arg(minutes, 2, 10, QChar(u'0'))
                             .arg(seconds, 2, 10, QChar(u'0')));
    repaint();
}

void TQuarnelForm::processPendingMessages() {
    // Called once per block: the bar counts them against the blocks the input holds.
    ++blocksDone_;
    if (ProgressBarRun->isVisible() && ProgressBarRun->maximum() > 0) {
        ProgressBarRun->setValue(
            static_cast<int>(std::min<std::int64_t>(blocksDone_, ProgressBarRun->maximum())));
    }
    QCoreApplication::processEvents();
    // A close seen before the run cleared its stop request still ends the run early.
    if (isCloseRequested_) {
        state_->stopRequested = true;
    }
}

void TQuarnelForm::showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) {
    clippingText_.clear();
    if (clippedSamples > 0 && outputSamples > 0) {
        const double percent =
            100.0 * static_cast<double>(clippedSamples) / static_cast<double>(outputSamples);
        clippingText_ = QString::fromUtf8("%1 Samples übersteuert (%2 %)")
                            .arg(clippedSamples)
                            .arg(QString::number(percent, 'f', 1).replace(u'.', u','));
    }
    showResult();
}

} // namespace quarnel::ui
