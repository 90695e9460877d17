#ifndef CORVANE_CDLGRAWDEVELOP_H
#define CORVANE_CDLGRAWDEVELOP_H
// The raw development dialog: steps through the raw pictures chosen in the
// browse window, edits the development settings (exposure, white balance
// by Kelvin preset and step or by a grey point picked in the preview,
// saturation, contrast, sharpness, colour space, noise cancel and engine),
// develops the current picture again after every change that changes the
// effective setting, and on OK hands the list and a copy of the settings
// to the raw save dialog, so every picture is saved developed exactly as
// previewed.
//
// Three files: CDlgRawDevelop.cpp the window (set-up, list, navigation,
// layout, keys, exits), CDlgRawDevelopSettings.cpp the settings model (each
// control to the development parameters), CDlgRawDevelopPreview.cpp the
// preview (reading, development, zoom and mouse modes, the grey point).
#include "CBCT_Button.h"
#include "CBCT_EditData.h"
#include "CAppImageWnd.h"
#include "afx.h"
#include "afxctrls.h"

#include <memory>

class OvkEImageServerTccb;
class OvkETalvornDevelopParameter;
class OvkZTccb;
class CBCT_ApplicationApp;

class CDlgRawDevelop : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgRawDevelop(CWnd* parent = nullptr);
    ~CDlgRawDevelop() override;

    // Keeps the ".trf" and ".tef" paths (any case), in order. Before DoModal.
    void SetRawFileList(const CStringArray& files);
    INT_PTR DoModal() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Navigation.
    void OnBtnNextPicture();
    void OnBtnPrevPicture();
    // Check boxes and radio buttons sized to their texts.
    void InitPosition();

    // The settings model.
    void InitSlider();
    void ApplyExposure();
    void ApplyWhiteBalance();
    void ApplySaturationMode();
    void ApplySaturation();
    void ApplyContrast();
    void ApplySharpness();
    void ApplyColorSpace();
    void ApplyNoiseCancel();
    void ApplyDevelopEngine();
    // The development engine (1 or 2): the develop set's output mode, which
    // the development takes, and the record's copy of it.
    void SetDevelopEngine(int engine);
    void SyncControls();
    void SetDefaultLabels();
    void EnableWhiteBalancePreset(bool enable);
    void EnableAllSettings(bool enable);
    static int GetPresetKelvin(int index);

    // The preview.
    OvkEImageServerTccb* ReadRawImage(const CString& path);
    void LoadPicture(const CString& path);
    void RedevelopPreview();
    void SetPreviewMouseMode(int mode);
    void OnBtnGrayPoint();
    void CancelGrayPoint();
    void PickGrayPoint(const MSG* msg);
    void OnBtnZoomFit();
    void OnBtnZoomReal();

    // The development parameters the settings write: the settings record's,
    // or a test's stand-in (not owned) that passes them on to it.
    void SetDevelopParameter(OvkETalvornDevelopParameter* develop);
    OvkETalvornDevelopParameter& Develop() { return *m_pDevelop; }

    // State a test reads.
    CBCT_EditData& Settings() { return m_EditData; }
    CBCT_EditData& PictureDefaults() { return m_DefaultData; }
    CAppImageWnd* Preview() { return m_pPreview.get(); }
    CBCT_MouseOverButton& GrayPointButton() { return m_btnGrayPoint; }
    OvkEImageServerTccb* CurrentPicture() const { return m_pCurrentImage; }
    OvkZTccb* BlankImage() const { return m_pBlank; }
    int CurrentIndex() const { return m_nCurrentIndex; }
    const CStringArray& Files() const { return m_Files; }
    int IsRestricted() const { return m_nRestricted; }
    const RECT& InitialWindowRect() const { return m_rcInitialWindow; }

    // Radio choices, as the data exchange keeps them.
    int m_nDevelopEngine = -1;  // 0 engine 1, 1 engine 2
    int m_nWhiteBalance = -1;   // 0 preset, 1 grey point
    int m_nSaturation = -1;     // 0 level, 1 preset
    int m_nNoiseCancel = -1;    // 0 off, 1 on

    enum { IDD = 1023 };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The save dialog's modal run (a seam for tests); answers its result.
    virtual INT_PTR RunSaveDialog();

    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnBtnHelp();
    afx_msg void OnModeZoomOut() { SetPreviewMouseMode(2); }
    afx_msg void OnModeZoomIn() { SetPreviewMouseMode(1); }
    afx_msg void OnModeMove() { SetPreviewMouseMode(3); }
    afx_msg void OnChkWhiteBalanceDefault();
    afx_msg void OnRdWhiteBalancePreset();
    afx_msg void OnRdWhiteBalanceGray();
    afx_msg void OnSelchangeWhiteBalancePreset();
    afx_msg void OnChkSaturationDefault();
    afx_msg void OnSelchangeSaturationPreset();
    afx_msg void OnChkColorSpaceDefault();
    afx_msg void OnChkNoiseDefault();
    afx_msg void OnRdNoise();
    afx_msg void OnExposureUpdate();
    afx_msg void OnExposureKillFocus();
    afx_msg void OnSliderReleased(NMHDR* header, LRESULT* result);

private:
    friend class CDlgRawDevelopTestAccess;
    void InitString();
    void InitCombString();
    void InitButtonIcon();
    void ReadRadios();
    void ShowBlank();
    void SetCounter();
    void Message(UINT text);
    void Enable(int id, bool enable);
    BOOL Checked(int id);
    int SliderPos(int id);
    void SetSliderPos(int id, int position);
    void SetSliderRange(int id, int low, int high);
    void SetReadout(int sliderId, int position, bool atSetUp);
    void SetExposureText(const CString& text);
    void ApplySlider(int id);
    void PlaceToolButtons();
    int FirstPickFlag();

    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    int m_nInitializing = 1;
    OvkZTccb* m_pBlank = nullptr;  // owned; given back to its section
    std::unique_ptr<CAppImageWnd> m_pPreview;
    int m_nCurrentIndex = 0;
    int m_nRestricted = 0;
    int m_nScroll = 0;
    CStringArray m_Files;
    OvkEImageServerTccb* m_pCurrentImage = nullptr;  // owned
    CBCT_EditData m_EditData;
    CBCT_EditData m_DefaultData;
    OvkETalvornDevelopParameter* m_pDevelop = nullptr;  // not owned; the settings record's unless a test's
    RECT m_rcInitialWindow = {0, 0, 0, 0};
    int m_nLastClientWidth = 0;
    int m_nLastClientHeight = 0;
    int m_nSavedMouseMode = 1;
    BOOL m_bPickerPressed = FALSE;
    int m_nWritingExposure = 0;  // set while the dialog itself writes the exposure field
    // The preset lists' pictures, both read from the strip bitmap 26004 (the
    // combo boxes only borrow them).
    CImageList m_ImageListWhiteBalance;
    CImageList m_ImageListSaturation;
    // The grey-point picker (2147): icon 973, hot 904, shown pressed while
    // picking.
    CBCT_MouseOverButton m_btnGrayPoint;
};

#endif
