#ifndef CORVANE_JOURNEYS_JOURNEYTESTSUPPORT_H
#define CORVANE_JOURNEYS_JOURNEYTESTSUPPORT_H
// The usual start of a journey in the browse window: the program started on
// a folder of pictures, its browse window shown with a thumbnail of each
// picture that has one, and its menu bar found. The members go in reverse
// order: the menu bar, then the program (closed), then the folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "PicturesTestSupport.h"
#include "ProgramTestSupport.h"
#include "ScreenTestSupport.h"

namespace journeys_test {

class BrowseJourney : public ::testing::Test {
protected:
    // Starts the program on the pictures and waits until the thumbnails of
    // the ones that show a colour are on the screen (a TIFF or a raw file
    // shows none today). prepare, when given, changes the folder's copies
    // before the program starts. Use with ASSERT_NO_FATAL_FAILURE.
    void Start(const std::vector<const Picture*>& pictures, const Program::Options& options = Program::Options(),
               const std::function<bool(const PictureFolder&)>& prepare = nullptr)
    {
        m_pictures.reset(new PictureFolder(pictures));
        ASSERT_TRUE(m_pictures->ok()) << m_pictures->Why();
        if (prepare) {
            ASSERT_TRUE(prepare(*m_pictures)) << "the pictures could not be prepared";
        }
        m_program.reset(new Program(*m_pictures, options));
        ASSERT_TRUE(m_program->Started()) << m_program->Why();
        m_browse = m_program->WaitBrowseWindow();
        ASSERT_NE(m_browse, nullptr) << "no browse window; showing:\n" << m_program->Describe();
        m_shown.clear();
        for (const Picture* p : pictures)
            if (std::string(p->format) != "tiff" && std::string(p->format) != "raw")
                m_shown.push_back(p);
        const Shot shot = WaitPictures(m_browse, m_shown);
        for (const Picture* p : m_shown)
            ASSERT_TRUE(PictureOn(shot, m_browse, *p).Found()) << p->name << " shows no thumbnail; showing:\n"
                                                               << m_program->Describe();
        m_bar.reset(new MenuBar(*m_program, options.edition));
        ASSERT_EQ(m_bar->Captions().size(), 5u) << "the captions of the five menus on the menu bar";
    }

    // The pictures in the order the window shows them now.
    std::vector<std::string> Order() { return ReadingOrder(TakeShot(), m_browse, m_shown); }
    // Waits until the window shows the pictures in that order; the order
    // seen last.
    std::vector<std::string> WaitOrder(const std::vector<std::string>& wanted, DWORD limitMs = 20000)
    {
        std::vector<std::string> seen;
        WaitShot(
            [&](const Shot& shot) {
                seen = ReadingOrder(shot, m_browse, m_shown);
                return seen == wanted;
            },
            limitMs);
        return seen;
    }
    // The names of the pictures that look selected now.
    std::string Selected()
    {
        const Shot shot = TakeShot();
        std::vector<std::string> names;
        for (const Picture* p : m_shown)
            if (LooksSelected(shot, m_browse, *p))
                names.push_back(p->name);
        return names.empty() ? std::string("none") : Joined(names);
    }
    // A click on a picture's thumbnail (selects it).
    bool ClickPicture(const Picture& picture)
    {
        const Blob blob = PictureOn(TakeShot(), m_browse, picture);
        return blob.Found() && Click(blob.Centre());
    }
    // Tab from the folder tree (the pane in use at the start) into the
    // grid, which then is the pane the commands act on. (A click on the
    // grid's empty part would do as well for a person, but the grid keeps
    // the mouse captured after it: the next click anywhere goes to the
    // grid.)
    // The keys after it wait until the focus has moved: with a window
    // manager a key typed at once may still reach the tree.
    bool EnterGrid()
    {
        const HWND before = FocusOf(m_browse);
        return Keys("Tab") && WaitFocusMoved(m_browse, before);
    }
    // From the start: into the grid and, by Right once per place, onto the
    // picture at that place of the grid (selected as the selection moves).
    bool SelectByKeys(int place)
    {
        if (!EnterGrid())
            return false;
        std::string keys = "Right";
        for (int i = 0; i < place; ++i)
            keys += " Right";
        return Keys(keys);
    }

    std::unique_ptr<PictureFolder> m_pictures;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<MenuBar> m_bar;
    HWND m_browse = nullptr;
    std::vector<const Picture*> m_shown;  // the pictures that show a thumbnail
};

}  // namespace journeys_test

#endif
