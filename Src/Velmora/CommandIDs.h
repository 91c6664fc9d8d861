#pragma once
// The command vocabulary of the edit workspace: the ids that menu items, panel buttons and
// shortcuts carry to their owner as SPM_MENU_COMMAND. Every id lies at or above 10001, clear of
// the toolkit's stock ids. Blend-mode menus reuse 23000 + mode, so 23001 and 23002 mean darken
// and lighten there and the two extractions in the edit page's menus: the menus have different
// owners, and an owner only ever hears its own menu.
namespace cmd {

// Geometry.
inline constexpr unsigned int kCrop = 10001, kRotateRight = 10002, kRotateLeft = 10003, kFreeRotate = 10004,
                              kFlipH = 10005, kFlipV = 10006, kLensDistortion = 10007, kFreeCrop = 10008,
                              kImageSize = 10009, kCanvasSize = 10010, kContentAwareResize = 10011,
                              kWarp = 10012;

// Tone.
inline constexpr unsigned int kVisualTone = 11000, kAutoLevel = 11001, kAutoContrast = 11002,
                              kSpotMetering = 11003, kBrightnessContrast = 11004, kCurve = 11005,
                              kThreshold = 11006, kFilm = 11007, kEnhanceDynamic = 11008, kAutoLevel16 = 11011,
                              kAutoContrast16 = 11012;

// Colour.
inline constexpr unsigned int kAutoWhiteBalance = 12001, kVisualColor = 12002, kWhiteBalance = 12003,
                              kHSBCurve = 12004, kColorEnhance = 12005, kColorMixer = 12006, kToneMaker = 12007,
                              kColorAdjust = 12008;

// Enhancement and filters.
inline constexpr unsigned int kNoiseReduction = 13001, kSkinClean = 13002, kRepair = 13003, kQuickSharpen = 13004,
                              kSharpen = 13005, kEdgeShrink = 13006, kQuickBlur = 13007, kAdvBlur = 13008,
                              kLensBlur = 13009, kDiffuse = 13010, kStarlight = 13011, kGradient = 13012,
                              kInstantFilters = 13013, kRedEye = 13014, kSmartErase = 13015, kDefog = 13016,
                              kPurpleFringe = 13017, kDescreen = 13018, kSharpenTexture = 13019,
                              kAntiShake = 13020, kDeblur = 13021, kAddNoise = 13031, kSketch = 13032;

// Selection (16001 to 16998 go to the edit view).
inline constexpr unsigned int kSelectAll = 16001, kInvertSelection = 16002, kDeselect = 16003, kFeather = 16004,
                              kInpaintSelection = 16005, kExpand = 16006, kShrink = 16007, kEdge = 16008,
                              kDeleteSelected = 16009, kSelectionToMask = 16010;
inline constexpr unsigned int kFirstViewCommand = 16001, kLastViewCommand = 16998;

// The edit view's panel commands carried by menus.
inline constexpr unsigned int kPhotoProperty = 18002;

// File.
inline constexpr unsigned int kSave = 20001, kPrint = 20002;

// Page and program.
inline constexpr unsigned int kClosePage = 21001, kAbout = 21003, kHelp = 21004, kSettings = 21006,
                              kRevealPlugins = 21007, kDefaultSkin = 21010, kBrightSkin = 21011;
inline constexpr unsigned int kDefaultLanguage = 21500, kFirstLanguage = 21501, kLastLanguage = 21599;

// Edit.
inline constexpr unsigned int kUndo = 22001, kRedo = 22002, kBatchFromHistory = 22003, kCopy = 22004,
                              kPaste = 22005;

// Extraction and layers; blend modes share the range from 23000.
inline constexpr unsigned int kBlendModeBase = 23000, kLastBlendMode = 23099;
inline constexpr unsigned int kChromaKey = 23001, kKeepDrop = 23002, kLoadLayer = 23012, kDuplicateLayer = 23013,
                              kChangeBase = 23014;
// The layer page's new-layer menu.
inline constexpr unsigned int kBlankLayer = 23011;

}  // namespace cmd
