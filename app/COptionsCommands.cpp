/*
 * Binds two entries of the command table to modal windows, each built on the stack for a single
 * run and shown through CPrompt::exec, so that queued answers and non-interactive mode apply to
 * them too.
 */
#include "app/COptionsCommands.h"

#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CPropertySheetOptions.h"

void COptionsCommands::install(CCommandTable& commands, CKestrovaMenu& document, CMainFrame& frame)
{
    commands.setHandler(CmdOptions, [&document, &frame](int) { runOptions(document, &frame); });
    commands.setHandler(CmdFormManager, [&document, &frame](int) { runFormManager(document, &frame); });
}

void COptionsCommands::runOptions(CKestrovaMenu& document, CMainFrame* frame)
{
    CPropertySheetOptions sheet(document, frame);
    // Runs before exec, so a queued dialog answer also receives an initialised sheet.
    sheet.initialise();
    CPrompt::exec(sheet);
}

void COptionsCommands::runFormManager(CKestrovaMenu& document, CMainFrame* frame)
{
    CFormManagerDlg dialog(document, frame);
    CPrompt::exec(dialog);
}
