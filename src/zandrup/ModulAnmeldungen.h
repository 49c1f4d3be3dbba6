#pragma once
// The registration units of the modules linked into Zandrup: each lives in its module's
// folder (<Name>Modul.cpp) and registers that module's description with the host.
namespace vyxvst
{
void tavrikAnmelden();
void fennikAnmelden();
void mulvoAnmelden();
void bruntarAnmelden();
void sefiroAnmelden();
void stoquinAnmelden();
void quadrevAnmelden();
void lorrowAnmelden();
void ossivAnmelden();
void nebbinAnmelden();
void strivaAnmelden();
} // namespace vyxvst
