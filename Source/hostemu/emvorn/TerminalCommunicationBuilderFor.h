// The builder of an emulation's terminal side: for the Vorn session that runs the emulation it makes the radio
// manager's transport, the Vorn library and the emulation's two converters, and links transport and library.
// The builder never deletes what it built: the emulation takes all four. The radio manager's emulation protocol
// makes the builder of an emulation (its _QAV class) with the Vorn session's receiver and open flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/RmanProtocolTransport.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornForEmulation.h"

class Console;
class RmanAPI_Receiver;

// Cfg: the configuration the builds read; ScreenConverter, ResponseConverter: the converters' interfaces.
template <class Cfg, class ScreenConverter, class ResponseConverter>
class TerminalCommunicationBuilderFor {
public:
    virtual ~TerminalCommunicationBuilderFor() = default;
    // The library named "HTML": not built in this system (0, nothing made).
    virtual int32_t BuildHtml(Cfg* cfg, Console* console) { return 0; }
    // The Vorn library and its chain; the base builds nothing.
    virtual int32_t Build(Cfg* cfg, Console* console) { return 0; }

    // Picks the build by the configuration's protocol library name.
    int32_t BuildFor(Cfg* cfg, Console* console)
    {
        const char* name = cfg ? cfg->GetProtocolLibraryName() : nullptr;
        if (name && std::strcmp(name, "HTML") == 0) {
            return BuildHtml(cfg, console);
        }
        return Build(cfg, console);
    }

    RmanProtocolTransport* GetTransport() const { return m_transport; }
    Vorn* GetLibrary() const { return m_library; }
    ScreenConverter* GetScreenConverter() const { return m_screenConverter; }
    ResponseConverter* GetResponseConverter() const { return m_responseConverter; }

protected:
    RmanProtocolTransport* m_transport = nullptr;
    Vorn* m_library = nullptr;
    ScreenConverter* m_screenConverter = nullptr;
    ResponseConverter* m_responseConverter = nullptr;
};

// The Vorn library's build on Base (a TerminalCommunicationBuilderFor) with the converter classes
// ScreenConversion and ResponseConversion.
template <class Base, class Cfg, class ScreenConversion, class ResponseConversion>
class TerminalCommunicationBuilderQAVFor : public Base {
public:
    TerminalCommunicationBuilderQAVFor(RmanAPI_Receiver* receiver, uint8_t openFlags)
        : m_receiver(receiver), m_openFlags(openFlags)
    {
    }

    // Transport, library, screen converter, response converter, each with a printer of its own on the console;
    // an allocation failure ends the build with 0 and leaves what was made to the emulation. Otherwise the
    // result of linking the library to the transport.
    int32_t Build(Cfg* cfg, Console* console) override
    {
        if (!cfg) {
            return 0;
        }
        DebugBase* printer = NewPrinter(console);
        this->m_transport = new (std::nothrow) RmanProtocolTransport(m_receiver, m_openFlags, printer,
                                                                     cfg->GetFirstTerminal());
        if (!this->m_transport) {
            delete printer;
            return 0;
        }
        this->m_library = Vorn_NewForEmulation(cfg);
        if (!this->m_library) {
            return 0;
        }
        this->m_screenConverter =
            Make<ScreenConversion>(console, static_cast<VornScreenConversionIntf*>(this->m_library), cfg);
        if (!this->m_screenConverter) {
            return 0;
        }
        this->m_responseConverter =
            Make<ResponseConversion>(console, static_cast<VornScreenChangeIntf*>(this->m_library), cfg);
        if (!this->m_responseConverter) {
            return 0;
        }
        this->m_transport->RegisterCallback(static_cast<TerminalTransportCbIntf*>(this->m_library));
        return this->m_library->SetTransport(this->m_transport);
    }

private:
    static DebugBase* NewPrinter(Console* console) { return new (std::nothrow) ConsoleDebug(console, 0, 80, 15); }
    // A converter with its printer; the printer goes again when the converter cannot be made.
    template <class Converter, class Library>
    static Converter* Make(Console* console, Library* library, Cfg* cfg)
    {
        DebugBase* printer = NewPrinter(console);
        Converter* made = new (std::nothrow) Converter(library, cfg, printer);
        if (!made) {
            delete printer;
        }
        return made;
    }

    RmanAPI_Receiver* m_receiver;
    uint8_t m_openFlags;
};
