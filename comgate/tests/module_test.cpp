// The module without a controller: registration, class factories, the
// module lock, the binding of jobctl and the text conversions.
#include "module.h"

#include <gmock/gmock.h>

#include "automation.h"
#include "baselib.h"
#include "classes.h"
#include "comgate_env.h"
#include "jobctl_binding.h"
#include "type_library.h"

using ::testing::ElementsAre;

namespace {

using cgtest::Ref;
using cgtest::Text;

std::string classes_value(const std::string& key, const char* name = "") {
    char* text = nullptr;
    uint32_t count = 0;
    std::string full = "SOFTWARE\\Classes\\" + key;
    if (new_reg_get_key_value(full.c_str(), name, &text, &count, REG_ROOT_LOCAL_MACHINE) != 1) {
        err_clear_error_stack();
        return "<missing>";
    }
    std::string value = text;
    new_reg_free(&text);
    return value;
}

class Module : public cgtest::ComgateTest {};

TEST_F(Module, RegistersEveryClassAndTheTypeLibraryWithoutJobctl) {
    EXPECT_EQ(comgate::jobctl().qmt_connect, nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string path = comgate::module_path();
    for (const comgate::CoClass& coclass : comgate::type_library().classes) {
        SCOPED_TRACE(coclass.name);
        const std::string progid = std::string("Comgate.") + coclass.name;
        const std::string clsid = comgate::guid_text(coclass.clsid);
        EXPECT_EQ(classes_value(progid + ".1"), std::string(coclass.name) + " Class");
        EXPECT_EQ(classes_value(progid + ".1\\CLSID"), clsid);
        EXPECT_EQ(classes_value(progid + "\\CurVer"), progid + ".1");
        EXPECT_EQ(classes_value("CLSID\\" + clsid + "\\InprocServer32"), path);
        EXPECT_EQ(classes_value("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"),
                  coclass.threading);
        EXPECT_EQ(classes_value("CLSID\\" + clsid + "\\TypeLib"),
                  "{D1089088-B16A-4203-926B-69276AC591C4}");
        IDispatch* made = nullptr;
        const char* interface = nullptr;
        ASSERT_EQ(comgate::create_registered(progid, &made, &interface), S_OK);
        EXPECT_STREQ(interface, coclass.interface);
        made->Release();
    }
    EXPECT_EQ(classes_value("CLSID\\{4CEE53DE-C182-48EF-9E63-024E62A0A6A2}\\InprocServer32",
                            "ThreadingModel"),
              "Both");
    EXPECT_EQ(classes_value("TypeLib\\{D1089088-B16A-4203-926B-69276AC591C4}\\1.0"),
              "comgate 1.0 Type Library");

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    IDispatch* made = nullptr;
    const char* interface = nullptr;
    EXPECT_EQ(comgate::create_registered("Comgate.qmt_api_2", &made, &interface),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(DllUnregisterServer(), S_OK) << "removing twice is no failure";
}

TEST_F(Module, ClassObjectsServeOnlyTheSixClasses) {
    void* object = nullptr;
    const comgate::CoClass& api = *comgate::find_class("qmt_api_2");
    EXPECT_EQ(DllGetClassObject(&api.clsid, &comgate::kIidClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(DllGetClassObject(&api.clsid, &comgate::kIidClassFactory, &object), S_OK);
    void* again = nullptr;
    ASSERT_EQ(DllGetClassObject(&api.clsid, &comgate::kIidClassFactory, &again), S_OK);
    EXPECT_EQ(object, again) << "one factory per class";
    // An interface id is not a class.
    const IID& schedule = comgate::find_interface("Iqmt_schedule_info")->iid;
    EXPECT_EQ(DllGetClassObject(&schedule, &comgate::kIidClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Module, TheModuleStaysLockedWhileAnyObjectLives) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    Ref<Iqmt_replication_info> info(comgate::make_replication_info(nullptr, nullptr));
    Ref<Iqmt_schedule_info> schedule;
    ASSERT_EQ(info->get_schedule_info(schedule.out()), S_OK);
    Ref<Iqmt_schedule_info> again;
    ASSERT_EQ(info->get_schedule_info(again.out()), S_OK);
    EXPECT_EQ(schedule.get(), again.get())
        << "the schedule object a client holds is handed out again";
    info.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the schedule object holds its information object";
    again.reset();
    schedule.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    const comgate::CoClass& list = *comgate::find_class("qmt_jobs_list");
    ASSERT_EQ(DllGetClassObject(&list.clsid, &comgate::kIidClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Module, BindingStopsAtTheFirstMissingName) {
    EXPECT_EQ(comgate::bind_jobctl(), 0) << "no library in Console/Bin";
    bind_jobctl();
    EXPECT_NE(comgate::jobctl().qmt_get_strings_vector_by_api_const, nullptr);
    // Without RootDir nothing is bound.
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix", "RootDir", REG_ROOT_LOCAL_MACHINE), 1);
    EXPECT_EQ(comgate::bind_jobctl(), 0);
    EXPECT_EQ(comgate::jobctl().qmt_set_deployment_mode, nullptr);
}

TEST_F(Module, UnboundFunctionsGiveErrorsAndEmptyValues) {
    Ref<Iqmt_api_2> api(comgate::make_api_2());
    QMT_STATUS status = QMT_API_SUCCESS;
    EXPECT_EQ(api->connect(&status), S_OK);
    EXPECT_EQ(status, QMT_API_ERROR);
    Text error;
    EXPECT_EQ(api->get_last_error(error.out()), S_OK);
    EXPECT_EQ(error.str(), comgate::module_path() + " - internal error");
    cgtest::Variant id;
    Text quals("-name=x");
    EXPECT_EQ(api->submit_job(quals.get(), &id, &status), S_OK);
    EXPECT_EQ(status, QMT_API_ERROR);
    EXPECT_EQ(id.text(), "");

    Ref<Icomgate_api> first(comgate::make_comgate_api());
    for (auto verb :
         {&Icomgate_api::nothing_job, &Icomgate_api::hold_job, &Icomgate_api::delete_job}) {
        status = QMT_API_SUCCESS;
        EXPECT_EQ((first.get()->*verb)(quals.get(), quals.get(), &status), S_OK);
        EXPECT_EQ(status, QMT_API_ERROR);
    }
    EXPECT_EQ(first->free_jobs_list(&status), S_OK);
    EXPECT_EQ(status, QMT_API_ERROR) << "no pending query";
}

TEST_F(Module, ANewApi2HasItsDefaultsAndKeepsOnlyTheScrambledPassword) {
    bind_jobctl();
    Ref<Iqmt_api_2> api(comgate::make_api_2());
    LONG port = 0, ssl = -1, mode = -1;
    api->get_port(&port);
    api->get_use_ssl(&ssl);
    api->get_use_deployment_mode(&mode);
    EXPECT_EQ(port, 2837);
    EXPECT_EQ(ssl, 0);
    EXPECT_EQ(mode, 0);
    Text controller("x"), scrambled("x");
    api->get_controller(controller.out());
    EXPECT_TRUE(controller.null());
    Text password("S3cret!");
    ASSERT_EQ(api->put_password(password.get()), S_OK);
    api->get_scrambled_password(scrambled.out());
    char expected[256] = "";
    int size = sizeof expected;
    ASSERT_EQ(comgate::jobctl().qmt_scramble_password("S3cret!", expected, &size), QMT_API_SUCCESS);
    EXPECT_EQ(scrambled.str(), expected);
    EXPECT_NE(scrambled.str(), "S3cret!");
    EXPECT_EQ(api->put_port(70000), E_INVALIDARG) << "a port is not cut to 16 bits";
    api->get_port(&port);
    EXPECT_EQ(port, 2837);
}

TEST_F(Module, TextsKeepNullAndEmptyApartAndFitTheirUtf8) {
    EXPECT_EQ(comgate::Narrow(nullptr).get(), nullptr);
    Text empty("");
    ASSERT_NE(comgate::Narrow(empty.get()).get(), nullptr);
    EXPECT_STREQ(comgate::Narrow(empty.get()).get(), "");
    // Three UTF-8 bytes for each UTF-16 unit: more than twice the length.
    std::string euros;
    for (int i = 0; i < 1000; ++i) euros += "\xE2\x82\xAC";
    Text wide(euros.c_str());
    EXPECT_EQ(comgate_bstr_length(wide.get()), 1000u);
    EXPECT_EQ(comgate::Narrow(wide.get()).get(), euros);
    Text astral("a\xF0\x9F\x98\x80z");
    EXPECT_EQ(comgate_bstr_length(astral.get()), 4u) << "a surrogate pair";
    EXPECT_EQ(astral.str(), "a\xF0\x9F\x98\x80z");
    EXPECT_EQ(comgate::new_bstr(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(Module, TheMemberTableKeepsTheInterfacesShape) {
    struct Shape {
        const char* interface;
        size_t members;
    };
    // Accessors count one row each.
    for (Shape shape :
         {Shape{"Icomgate_api", 24}, Shape{"Iqmt_api_2", 29}, Shape{"Iqmt_jobs_list", 26},
          Shape{"Iqmt_report_reader", 4}, Shape{"Iqmt_replication_info", 201},
          Shape{"Iqmt_rollback_info", 61}, Shape{"Iqmt_schedule_info", 53}}) {
        EXPECT_EQ(comgate::find_interface(shape.interface)->members.size(), shape.members)
            << shape.interface;
    }
    const comgate::Interface& list = *comgate::find_interface("Iqmt_jobs_list");
    EXPECT_EQ(comgate::find_member(list, 9, comgate::Kind::kGet), nullptr);
    EXPECT_TRUE(comgate::find_member(list, "private_handle", comgate::Kind::kGet)->hidden);
    const comgate::Interface& info = *comgate::find_interface("Iqmt_replication_info");
    EXPECT_STREQ(comgate::find_member(info, 125, comgate::Kind::kGet)->help,
                 "total_bytes transfered");
    std::vector<int32_t> logic;
    for (const comgate::Enumeration& e : comgate::type_library().enumerations)
        if (std::string_view(e.name) == "QMT_JOB_LOGIC")
            for (const comgate::Enumerator& v : e.values) logic.push_back(v.value);
    EXPECT_THAT(logic, ElementsAre(0, 1, 3));
}

TEST_F(Module, DispatchCallsMembersByIdAndName) {
    Ref<Iqmt_jobs_list> list(comgate::make_jobs_list());
    const char16_t* names[] = {u"FILTER_JOB_TYPE"};
    DISPID id = 0;
    ASSERT_EQ(list->GetIDsOfNames(comgate::kIidDispatch, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 7);
    VARIANT result;
    comgate_variant_init(&result);
    ASSERT_EQ(list->Invoke(id, comgate::kIidDispatch, 0, DISPATCH_PROPERTYGET, nullptr, &result,
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 72);
    VARIANT arg;
    comgate::set_long(&arg, 8);
    DISPPARAMS params{&arg, 1};
    ASSERT_EQ(list->Invoke(7, comgate::kIidDispatch, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr),
              S_OK);
    LONG types = 0;
    list->get_filter_job_type(&types);
    EXPECT_EQ(types, 8);
    comgate::set_bstr(&arg, nullptr);
    EXPECT_EQ(list->Invoke(7, comgate::kIidDispatch, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                           nullptr, nullptr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(list->Invoke(9, comgate::kIidDispatch, 0, DISPATCH_PROPERTYGET, nullptr, &result,
                           nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
