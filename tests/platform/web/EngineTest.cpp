// The engine's query dictionary, router and pipeline, without sockets.
#include <gtest/gtest.h>

#include "platform/web/Engine.h"
#include "platform/web/Exceptions.h"
#include "service/Middleware.CORS.h"
#include "service/Providers.ErrorHandler.h"
#include "service/Providers.Routes.h"
#include "service/Providers.WebModule.h"

using web::Engine;

// Names are decoded, trimmed and lower-cased: "%20Export%20" becomes " Export " and then "export".
// Values are decoded but not trimmed, so "+id" keeps its leading space. A pair splits at its first
// "=", which leaves "x=y" as the value of c. An empty pair between two "&" is skipped, and a bare
// name that appears twice is accepted with an empty value.
TEST(QueryDictionary, FollowsTheEngineRules) {
    struct Case {
        const char* raw;
        web::QueryParams expected;
    } cases[] = {
        {"", {}},
        {"Fields=nome&SORT=+id", {{"fields", "nome"}, {"sort", " id"}}},
        {"%20Export%20=1", {{"export", "1"}}},
        {"detalhado", {{"detalhado", ""}}},
        {"detalhado&detalhado&x=", {{"detalhado", ""}, {"x", ""}}},
        {"a=%C3%A3o&b=1%2B1&&c=x=y", {{"a", "ão"}, {"b", "1+1"}, {"c", "x=y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Engine::ParseQueryString(c.raw), c.expected);
    }
}

// Duplicates are found after names are normalised, so "a" collides with "A" and with "%20a". An
// escape needs two hex digits, in names as well as in values.
TEST(QueryDictionary, RefusesDuplicatesAndBrokenEscapes) {
    for (const char* raw : {"a=1&A=2", "a=1&%20a=", "x=%", "x=%4", "x=%G1", "%zz=1"}) {
        SCOPED_TRACE(raw);
        try {
            Engine::ParseQueryString(raw);
            // FAIL leaves the whole test function, so the inputs after an accepted one are not
            // tried.
            FAIL() << "accepted";
        } catch (const web::EMVCException& e) {
            EXPECT_EQ(e.HttpStatus(), 400);
        }
    }
}

namespace {

// Records which action the router chose and stops the request there.
class RouteProbe : public web::IMiddleware {
public:
    // Setting handled keeps the chosen action from running. The route table can therefore be
    // tested without a database or any other service behind the actions.
    void OnBeforeControllerAction(web::WebContext&, const std::string& controller, const std::string& action,
                                  bool& handled) override {
        chosen = controller + "." + action;
        handled = true;
    }
    std::string chosen;
};

// Sends one request through a new engine that holds all of the service's controllers and returns
// the qualified action, or "404". Building the engine anew for each call keeps the choice of one
// case from leaking into the next.
std::string RouteOf(const std::string& method, const std::string& path) {
    Engine engine(&TMainWebModule::ConfigureEngine);
    // The pointer is shared with the engine, so the recorded choice can be read here after Handle
    // returns.
    auto probe = std::make_shared<RouteProbe>();
    engine.AddMiddleware(probe);
    for (auto& controller : ServiceControllers()) engine.AddController(std::move(controller));
    web::Request request;
    web::Response response;
    request.method = method;
    request.path = path;
    web::WebContext context(request, response, nullptr);
    engine.Handle(context);
    // Checked first because the probe's string is still empty when no route matched.
    if (response.status == 404) return "404";
    return probe->chosen;
}

}  // namespace

// "notificar" and "12" stand at the same place of the path but must reach different actions, so
// the order of declaration matters when routes are added. "bairros/7" likewise goes to its own
// controller and not to the one for "/analises/assuntos/7". An id may be negative, must not be
// empty and covers a single segment, hence the 404 for "/7/8". A known path with another method
// also gives 404, and HEAD does not fall back to GET.
TEST(Router, MatchesInRegistrationAndDeclarationOrder) {
    struct Case {
        const char* method;
        const char* path;
        const char* expected;
    } cases[] = {
        {"GET", "/ping", "Reports.Controllers.Ping.TPingController.Ping"},
        {"GET", "/processos/pendencias/assinaturas/notificar",
         "Reports.Controllers.Processo.Pendencia.Assinatura.TProcessoPendenciaAssinaturaController."
         "NotificarPendenciasAssinaturas"},
        {"GET", "/processos/pendencias/assinaturas/12",
         "Reports.Controllers.Processo.Pendencia.Assinatura.TProcessoPendenciaAssinaturaController.GetReport"},
        {"GET", "/analises/assuntos/bairros/7",
         "Reports.Controllers.Analise.Assunto.Bairro.TAnaliseAssuntoBairroController.GetReport"},
        {"GET", "/analises/assuntos/7", "Reports.Controllers.Analise.Assunto.TAnaliseAssuntoController.GetReport"},
        {"GET", "/analises/assuntos/-1", "Reports.Controllers.Analise.Assunto.TAnaliseAssuntoController.GetReport"},
        {"GET", "/log", "Reports.Controllers.LOG.TLogController.ListLog"},
        {"GET", "/analises/assuntos/", "404"},
        {"GET", "/analises/assuntos/7/8", "404"},
        {"POST", "/ping", "404"},
        {"DELETE", "/analises/assuntos/7", "404"},
        {"HEAD", "/ping", "404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(RouteOf(c.method, c.path), c.expected);
    }
}

// Compares position by position, since the router takes controllers in registration order. A new
// controller needs its name at the same place in this table.
TEST(Router, EveryRouteOfTheServiceIsRegisteredInOrder) {
    const char* expected[] = {
        "TPingController", "TLogController", "TInboxController", "TBairroController", "TAnaliseAssuntoController",
        "TAnaliseSituacaoController", "TAnaliseHorarioController", "TAnaliseOrigemContatoController",
        "TAnaliseDiaSemanaController", "TAnaliseConclusaoController", "TAnaliseBairroController",
        "TAnaliseAssuntoBairroController", "TAnaliseDepartamentoController", "TProcessoPendenciaAssinaturaController",
        "TAnaliseCompletaController", "TProcessoAvaliacaoController", "TProcessoAtrasoController",
        "TCientificacaoController", "TCartaServicoAvaliacaoController", "TProcessosParadosController",
        "TUsuarioOrganogramaController", "TConsultaLogController"};
    auto controllers = ServiceControllers();
    // Stops the test on a different count, which would otherwise let the loop read past the end of
    // expected.
    ASSERT_EQ(controllers.size(), std::size(expected));
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        const std::string& name = controllers[i].qualifiedClassName;
        // Keeps what follows the last dot: "Reports.Controllers.Ping.TPingController" gives
        // "TPingController".
        EXPECT_EQ(name.substr(name.rfind('.') + 1), expected[i]);
        // A reverse search limited to position 0 succeeds only if the name starts with this
        // prefix.
        EXPECT_EQ(name.rfind("Reports.Controllers.", 0), 0u) << name;
    }
}

namespace {
// The web module's engine without the token check (it would call the suite).
std::unique_ptr<Engine> ModuleEngineWithoutToken() {
    auto engine = std::make_unique<Engine>(&TMainWebModule::ConfigureEngine);
    engine->AddMiddleware(std::make_shared<TCORSMiddleware>(TMainWebModule::kAllowedHeaders));
    engine->SetExceptionHandler(&HandleServiceException);
    return engine;
}
}  // namespace

// A plain exception answers 500. A status carried by the exception counts only from 300 upwards:
// 204 and 299 would announce success for a failure and become 500, while 300, 400 and 403 pass
// through.
TEST(Pipeline, ExceptionStatusesMapAsTheHandlerSays) {
    struct Case {
        int thrownStatus;  // 0: a plain exception
        int answered;
    } cases[] = {{0, 500}, {204, 500}, {299, 500}, {300, 300}, {403, 403}, {400, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrownStatus);
        auto engine = ModuleEngineWithoutToken();
        web::ControllerDescriptor failing;
        failing.qualifiedClassName = "Tests.TFailingController";
        // The base class is enough, because the action below does not use the controller it is
        // given.
        failing.create = [] { return std::make_unique<web::Controller>(); };
        // The status is captured by value, so the stored action does not depend on the loop's
        // case.
        failing.actions.push_back({"Fail", "/fail", {"GET"}, [status = c.thrownStatus](web::Controller&, const web::Request&) {
                                       if (status) throw web::EMVCException("Falhou: não", status);
                                       throw std::runtime_error("plain");
                                   }});
        engine->AddController(failing);
        web::Request request;
        web::Response response;
        request.method = "GET";
        request.path = "/fail";
        web::WebContext context(request, response, nullptr);
        engine->Handle(context);
        EXPECT_EQ(response.status, c.answered);
        EXPECT_EQ(response.contentType, "application/json");
        EXPECT_EQ(response.Body(), c.thrownStatus ? R"({"error":"Falhou: n\u00E3o","type":"EMVCException"})"
                                                  : R"({"error":"plain","type":"Exception"})");
    }
}

// The action sets only a body, so the status and the content type checked here are what the engine
// supplies by itself.
TEST(Pipeline, AnActionWithoutContentTypeAnswersOctetStreamUtf8) {
    auto engine = ModuleEngineWithoutToken();
    web::ControllerDescriptor plain;
    plain.qualifiedClassName = "Tests.TPlainController";
    plain.create = [] { return std::make_unique<web::Controller>(); };
    plain.actions.push_back({"Plain", "/plain", {"GET"}, [](web::Controller& c, const web::Request&) {
                                 c.Context().GetResponse().SetBody("bytes");
                             }});
    engine->AddController(plain);
    web::Request request;
    web::Response response;
    request.method = "GET";
    request.path = "/plain";
    web::WebContext context(request, response, nullptr);
    engine->Handle(context);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "application/octet-stream;charset=utf-8");
    // 5242880 bytes are 5 * 1024 * 1024.
    EXPECT_EQ(engine->MaxRequestSize(), 5242880u);
}
