// Start-up step: the user's vCard folders as the contact cards the data model reads (the owner's
// card, attendee cards).
#pragma once

namespace km::app {

// Registers the process's contact cards over the default vCard folder and those the setting
// "KMContactCardFolders" lists, and logs what it found of the owner's card. Main thread, at
// start-up; a later call replaces the cards (tests).
void registerContactCards();

} // namespace km::app
