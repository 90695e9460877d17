#ifndef CORVANE_CBCT_MENU_H
#define CORVANE_CBCT_MENU_H
// Owner-drawn popup menus of the frames: each entry shows its command's
// 16 x 16 icon in a box at the left, the text with its access key and a
// right-aligned shortcut after a tab. The frame calls OnInitMenuPopup,
// MeasureItem and DrawItem from its own handlers.
#include "afx.h"
#include "afxmenu.h"

#include <map>
#include <vector>

class CBCT_Menu : public CMenu {
public:
    CBCT_Menu();
    ~CBCT_Menu() override;
    CBCT_Menu(const CBCT_Menu&) = delete;
    CBCT_Menu& operator=(const CBCT_Menu&) = delete;

    // Makes every entry of the popup owner-drawn (entries that already are
    // keep their text index).
    void OnInitMenuPopup(CMenu* popup);
    // The index of the entry's text in m_arrText (added when new); -1 for an
    // empty text.
    int SetMnemonic(CMenu* popup, UINT pos);
    // Adds MFT_OWNERDRAW with data as the item data; FALSE when the entry
    // cannot be read.
    BOOL SetOwnerDraw(CMenu* popup, UINT pos, int data) const;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    // The icon of a command id, loaded once and kept by this object; null
    // for a command without one.
    HICON LoadMenuIcon(UINT id);
    // The icon resource of a command id, 0 for none.
    static UINT MenuIconResource(UINT id);

    const std::vector<CString>& Texts() const { return m_arrText; }
    // Where an entry's text starts (after the icon box and its gap) and the
    // room kept after its shortcut, in pixels from the entry's edges.
    int TextLeft() const { return BoxSize() + m_cxTextGap; }
    int TextRightGap() const { return m_cxRightGap; }

protected:
    BOOL DrawItemIcon(CDC* dc, LPDRAWITEMSTRUCT item);
    void DrawItemIconFrame(CDC* dc, LPDRAWITEMSTRUCT item);
    void DrawItemMnemonic(CDC* dc, LPDRAWITEMSTRUCT item, BOOL boxDrawn);
    void DrawItemMnemonicText(CDC* dc, const CString& text, const CRect& rect);
    void DrawItemSeparator(CDC* dc, LPDRAWITEMSTRUCT item);
    CString TextOf(ULONG_PTR data) const;
    static int BoxSize();

    std::vector<CString> m_arrText;
    int m_cxIcon = 16;
    int m_cyIcon = 15;
    int m_cxBox = 0;
    int m_cyBox = 0;
    int m_cxBoxGap = 1;
    int m_cxTextGap = 5;
    int m_cxRightGap = 15;
    HICON m_hCheckIcon = nullptr;      // owned
    std::map<UINT, HICON> m_mapIcons;  // owned; null entries for commands without an icon
};

#endif
