// The two service definition documents against tables kept here: services in
// order with their UIDs and operation counts, every operation UID, the records,
// arrays, sinks and enumerations; and a sample of parameter lists with their
// irregular names, types and directions.
#include <gtest/gtest.h>

#include "qxContractBase.h"
#include "qxServiceDefinitions.h"
#include "qxTypes.h"  // the base library's enumeration of the same name

using namespace qx;
using namespace qx::remoting;
using namespace qx::services;

namespace {

// One expected service as this test file knows it. ExpectService compares a parsed ServiceDef
// against it field by field as plain text, so the braces and letter case of each UID count. The
// tables built from it are constants held apart from the documents, which means a deliberate
// change to a service definition has to be repeated here by hand before the tests pass again.
struct ServiceRow {
    // uid identifies the service and iid its interface; they are checked against the separate
    // members uid and interfaceUid, so swapping the two in a row makes both checks fail. The
    // member order also matters because the rows are filled by position in brace lists.
    std::string name, uid, iid;
    // Operation name first, operation UID second, in the order of the definition. Position is part
    // of the expectation: two operations exchanged in the document fail even though the set of
    // names is unchanged.
    std::vector<std::pair<std::string, std::string>> ops;
};

// Kept out of kLibraryServices because both documents carry this service and both tests compare
// against the same row. In the library document it comes first, which is why the other rows are
// matched one place further on. The innermost braces hold a single name and UID pair, making ops a
// list of one.
const ServiceRow kMessageService = {"qxMessageService", "{358BF6BD-D1B0-4AA1-AE91-57AF987FD108}",
                                    "{08F06019-00B7-44BF-BBCF-4398B52F3F98}",
                                    {{"SendMessage", "{CC1538B5-5D0E-4572-93D6-1BC9470110B5}"}}};

// Services of "qxLibrary" after the message service: name, service UID, interface UID, operations with UIDs.
const std::vector<ServiceRow> kLibraryServices = {
    {"LoginService", "{5EB3E676-F54E-4356-877D-4A149BB7F6AA}", "{FC123F75-3AC1-40C9-9EB8-11FCE38524C3}", {
        {"ClientLogin", "{445C7421-7799-4C35-8FCD-7F6C3B9F783A}"}, {"IsUserLogin", "{D55DB1A8-CA9D-478A-8A2C-7667D3B738FC}"},
    }},
    {"qxService", "{69801896-001E-48BC-8AE3-FAE5741F81A2}", "{F0A02B80-706A-402C-85CF-A5F87F6679E4}", {
        {"GetConnections", "{7397659C-405F-48DF-9E9A-850F0192806F}"}, {"GetServerTime", "{073336FA-C06C-495A-9AE5-8FAD7CFBC7C3}"},
        {"GetMenuData", "{8C320A2A-9045-4545-B476-60379807BC0D}"}, {"SaveMenuData", "{8AE8FF83-C938-4081-AE07-633B652AFB77}"},
        {"GetFBVersion", "{E4EECEED-E1DD-4F63-87D8-3C197AA6673C}"}, {"BackupProfile", "{67729B78-2CFA-4FE9-A96D-FF4AF27B878F}"},
        {"RestoreProfile", "{02A5B539-5897-44B4-B000-6260B8E7F9DF}"}, {"GetUserInfosAsXML", "{B4E8B741-396D-45E0-AFE2-DAF3A5BE421E}"},
        {"GetServerVersionInfo", "{3447485B-4469-4762-9FAB-75A8D43C5AA7}"},
    }},
    {"qxBaseInfoService", "{75158C12-41CE-487B-9456-EC8F0DAB0726}", "{136E2DF9-43B2-4275-8693-6B9AA9A9FACA}", {
        {"GetGoodsInfoList", "{7245E9BA-932C-4558-AA87-6D329CD5D1A4}"}, {"GetBillTypes", "{0526AF96-DF62-4A9E-91A8-E259E6D5CB88}"},
        {"GetGoodsClasses", "{70CB5445-552D-404E-AC21-3AB147641FB3}"}, {"GetGoodsBaseInfo", "{E5AB48E7-76C3-4458-9E19-2989346ACE0B}"},
        {"GetGoodsBaseInfoList", "{CC5FF419-9C6F-4850-8D88-61224755DE26}"}, {"GetGoodsByClassId", "{4F1C7D29-6219-4EBC-BEFA-361A8C0C32A2}"},
        {"GetEmployees", "{E1600BC5-9AA5-4930-B764-A04BEDF5DE25}"}, {"GetStoreHouses", "{0FEC7335-18BA-4CEF-9181-8988F1A1ED4F}"},
        {"GetEmployeesByDeptId", "{A85E8CA0-6A15-4520-99AC-40BBF50B3F27}"}, {"GetBillTypeList", "{A7CB4806-1B78-4694-80E6-E0EC494E0DC4}"},
        {"GetBaseGoodsById", "{9975F8B6-0440-46AA-8286-011579AC8EC9}"}, {"GetBaseInfoByClassId", "{CE8F3CBF-43CC-47C0-81B1-EABC76DEC341}"},
        {"GetMutiGoodsByBaseGoodsId", "{379E6B09-5989-4BB4-9215-379C2A104184}"}, {"GetChildAccountsByParentCodeList", "{0C53F61F-5588-4E4A-BA1F-E680A86CB2E1}"},
        {"GetAnyGoodsById", "{010F435D-44E0-4206-9291-BE1547EE5002}"}, {"GetGoodsStockInfo", "{A8077DC4-B342-42D3-9659-41F5C96CD040}"},
        {"GetBaseGoodsByClassId", "{B54E9421-033B-4195-A1D7-20FD98019B63}"}, {"GetPartnerFinancialData", "{74DC58AC-7386-44E0-97A1-79C6B22E66D6}"},
        {"GetPartnerByClassId", "{3C905BB8-A554-4565-A1FB-598793D297B6}"}, {"SavePartner", "{D72FA85D-2DE9-4ED5-8C0F-8742EE7EC4C2}"},
        {"SaveFactory", "{12667902-98FF-4BCA-AA76-8FD8731EAAE5}"}, {"SaveMaterialFlowCompany", "{1347F7C6-E11D-4C22-A383-0608F6546B82}"},
        {"ChangePassword", "{A25D46A1-A3DD-4D4D-AFD0-1EF67CB1DFAC}"}, {"CheckGoodsInfo", "{8AC02200-260D-49DE-A0B0-D444961B3A62}"},
        {"CheckBaseInfo", "{1A5D602E-A24A-4334-80CF-E3060C994476}"}, {"GetQueryAnyGoodsData", "{203C5EF8-088D-4C98-97A9-649F23FBFC34}"},
        {"CheckHasClasses", "{F918510C-F8D0-4F45-9DEF-0DA45A39B66A}"}, {"ReCalcAccount", "{4CA2CF9B-3A95-4700-876D-14EA3358E127}"},
        {"SaveBaseInfo", "{41383DDA-DC52-470F-A54B-5E70F98BC5E2}"}, {"SaveEmployee", "{E1AD5EDB-98C4-4DC5-96AD-02261DA02CEE}"},
        {"CheckVIPUniq", "{BDD963BF-DDFA-46B9-A903-8984CA19212F}"}, {"GetVIPsByClassId", "{792A4B8F-6B30-4A89-A9ED-16C2E8F2F9DD}"},
        {"GetScoreVIPsByClassId", "{64A5B09C-E2ED-4202-A4C9-4F0876757658}"}, {"GetQueryAnyVIPData", "{C8BDB086-F425-4732-86A6-FD14D09D828F}"},
        {"GetQueryAnyScoreVIPData", "{37955E5C-A580-4544-B6D3-AEAFCCA6C5D5}"}, {"GetVIPPhoto", "{FAF44D9A-7009-47EB-91A3-069651C2E2A6}"},
        {"CheckVIPCardUsed", "{4E5C7056-5FC9-4873-A80B-9560D7E04894}"}, {"GetVIPCardInfo", "{D3D67927-B08D-482F-8E3E-B7ED4159C169}"},
        {"GetPreScore", "{875D5026-FA3A-4D3C-BB21-17419536CA23}"}, {"IsPosUsed", "{35C5478A-30F6-4D1A-8823-BD3B334303C5}"},
        {"ReSortBaseInfo", "{697FA5EE-BAD2-4A22-A61E-D16B81157D3F}"}, {"NotifyBaseInfoChanged", "{22ED6133-EB8E-4911-8716-AEF690DC373F}"},
        {"GetPartnerFinanceInfo", "{BA9C9F57-9055-452F-A04C-1D06A3CE9426}"}, {"IsAccountUsed", "{F4F2D9FC-FF7A-462D-9232-3F45CE67CC8A}"},
        {"BaseInfoObjectExists", "{E2766A88-7E66-428C-927C-8BC1F669D4E6}"}, {"GetBaseInfoPrintData", "{B9191496-872C-446A-8A35-555985A23C0C}"},
        {"AccountIdBelongTo", "{03C135A6-7390-4DD4-B040-7DB2F6D7F729}"}, {"QueryPartner", "{2FF45715-3D65-4D10-AA3D-1179CB777E8D}"},
        {"CheckSequenceProperty", "{D5441489-04D3-428A-A390-CAA88C757CE4}"}, {"GetBaseInfoById", "{D72E1CA9-3E5E-4AFE-B199-A7AF3D74330A}"},
        {"GetPartnerInfoById", "{04DF7475-F0B1-4B82-BED1-38D87FFD3D48}"}, {"GetFactoryInfoById", "{0EF3BE9F-F4EF-4E4C-B427-FB82BEB22FB7}"},
        {"GetMaterialFlowCompanyInfoById", "{F3000936-8765-4C7F-8BD9-56A12F9860CF}"}, {"DeletePartner", "{5152EF9A-4521-4E76-868B-F96921A326C7}"},
        {"DeleteFactory", "{6C19C25F-F829-41C3-8FDE-23E532C37E3B}"}, {"DeleteMaterialFlowCompany", "{F7A6CBB3-D385-409F-88E3-AD19D258756E}"},
        {"DeleteVipCardType", "{A1929D73-5B6B-44CD-9EB1-12ED2CF21469}"}, {"DeleteVip", "{2BFDCCC7-CE2E-44C0-B75C-2896FE6FD50A}"},
        {"CanDeletePartner", "{FF22A163-AD9D-4D5F-B813-B94E26E258FA}"}, {"CanDeleteFactory", "{356F6040-84F2-494A-BE35-807CF865CC4C}"},
        {"CanDeleteMaterialFlowCompany", "{80ACB004-0824-44F4-8E0D-5A750786D16A}"}, {"QueryAnyBaseInfo", "{81A9B862-9917-4BFC-8133-7FE0A690EEFA}"},
        {"GetVIPBirthPrompt", "{4DFAA995-EBE6-4E21-8194-8DD625FE3E50}"}, {"GetBirthdayVIPInfo", "{BD5B9498-DB7D-4206-AC27-2E3828A9CA4A}"},
        {"LockBaseInfoEditing", "{417976D1-80FE-4951-B7D5-C7B03F3A9A4B}"}, {"UnlockBaseInfoEditing", "{25C40D9B-AE16-40ED-9C15-A4CFF28E2216}"},
        {"BaseInfoObjectExistsByCode", "{453D9C1A-93F9-4679-B905-4F981B85D467}"}, {"BatchCreateGoodsInfo", "{8C2A65B7-0D4D-4647-ACE3-2A212614D1C9}"},
        {"GetValidateBaseInfo", "{9BEFFB67-9915-48C7-99BE-F1ABC0BAF17D}"}, {"GetCompanyReport", "{0FC03054-AA2F-470F-8EC2-2D7DDBA0D782}"},
        {"CheckAccount", "{48A8EA90-C1C9-4246-8BB3-8965BA862E76}"}, {"GetNewPosIndex", "{6EA539E7-E6AD-4BD8-9B81-92D9D42E90B5}"},
    }},
    {"qxBillService", "{B694050B-40E3-466C-8F0A-7B663192E992}", "{62353551-C024-4AFF-8F56-C0DCA795D4EB}", {
        {"SaveBillData", "{25B17B9E-475E-4B6B-BE50-65D835527BB1}"}, {"GetBillData", "{5C5E1440-A5AE-41C3-AB34-14D3AC4119A0}"},
        {"NewBill", "{9FAD26EF-05E5-4D5F-B4F9-545A740FAD3C}"}, {"BillTypeCodeToId", "{4E0977A1-50C2-4CC1-8D32-CB48E4B9E46E}"},
        {"NextBillId", "{DB054C92-F4A6-4C14-BF87-C839E471E8B9}"}, {"PrevBillId", "{15B7E413-2043-44EB-8E91-D636C3128388}"},
        {"GetBillGoodsInfo", "{0C695130-3FE4-46F9-8FE9-4A9C31588179}"}, {"PostBill", "{610F3074-0879-4228-A8F7-425E08EE7AE7}"},
        {"PreparePostBill", "{73A7D4B8-96EB-42D9-8F2C-313FDC5E038D}"}, {"GetBillPrintData", "{FCC41B1D-6B9F-4D39-B45E-2A69FD43DB29}"},
        {"GetBillInfo", "{2E6E5174-6477-484C-BBF0-EB96628325E2}"}, {"GetBillPaymentType", "{6E9CE010-9487-487D-B160-5B5A3C62D049}"},
        {"GetStyles", "{E8CA0D05-D877-4D7F-9779-BC040137DA8E}"}, {"GetStyle", "{926F117B-E0DA-4C05-BD2A-46DFF60A8F2E}"},
        {"GetNoCostPriceGoodsList", "{8A6B6BD4-EC67-4BC5-A0E2-DDEBA7BC8294}"}, {"GetBillCredence", "{B9FE6272-5D2C-44ED-8554-FB54601B1733}"},
        {"CheckBillExists", "{AAA1D159-9A14-4A82-9987-C1638CB453A9}"}, {"GetRefBill", "{62099944-71E3-4998-BCF9-DC8762264AC8}"},
        {"GetRefBillDetail", "{C621A4A4-10D7-4B89-A7F3-1930C1DC3DC5}"}, {"GetBillDataByStock", "{9943A24A-EE37-4CFA-BE82-395137BB9F74}"},
        {"GetBillCode", "{FB8E0AF3-1FB4-45EF-BAF3-D14297DD979B}"}, {"BuildBillFromOrderBill", "{6784E95A-FC2C-4A3E-B02A-F4C4FFA90652}"},
        {"SaveDiscardedBillData", "{4AA9C0AA-2493-4224-8164-8F4155607828}"}, {"GetBelowCostPriceGoodsList", "{E83C44CD-9E3D-47B7-A605-96E9811A8F8B}"},
        {"GetNegativeStockGoodsList", "{82D0700D-FC05-4FA8-9AFD-D12B27BAF7E7}"}, {"CopyBillToDraft", "{B83A3508-873F-44B1-8BA8-AB34AB181DDC}"},
        {"GetMultiInfo", "{A459463C-99F1-42CC-82C4-52BA4A883B0D}"}, {"ModifyVIPScore", "{4DF2C65F-3260-4268-B5B0-819029A0EEC3}"},
        {"BillCodeToId", "{731237A8-3410-4B5C-84AE-6520F83F0A1B}"}, {"BillIdToCode", "{92AD29F6-30F3-4100-B61D-B5DF1E53E107}"},
        {"GetBillTypeIdByBillId", "{4C8CC032-83C7-4E13-9F9C-A48A7D84B418}"}, {"StopOrderBill", "{00F8BF36-7554-4D94-AFB8-19D4F5396398}"},
        {"BatchDeleteBills", "{97E813B9-ED86-4FC1-BC28-B839011B73C4}"}, {"GetSplitTemplete", "{EBC2A8A1-810A-4DD0-A7B9-BFB3A545D07B}"},
        {"GetSplitTempleteDetail", "{E256417C-B478-484B-9223-3E04DA8E12A3}"}, {"SaveSplitTemplete", "{CF4F9B47-7E84-471D-9019-0A9AABA76B2B}"},
        {"MergeStockCheckBill", "{076A4561-16AA-4404-A479-89C41FE08B35}"}, {"GetGoodsRepairInfo", "{C9D5517C-1CB3-48CC-8D87-8792647D7028}"},
        {"BuildDoRepairBill", "{5D1BD726-4142-4F1D-97AD-47FFC2EDDA41}"}, {"BuildRepairOverBill", "{C075A64F-1906-41E0-8C1D-12EEF62F3E62}"},
        {"GetMaterialsData", "{8C8E8A99-4607-460A-AD01-FE57D9FE44C6}"}, {"GetAngencyGoodsInfo", "{396E7D59-824D-4263-A704-16CC89F97398}"},
        {"GetPriceProtect", "{D6F44379-53BB-47C7-B97A-0A12F8059AD3}"}, {"GetPriceProtectDetail", "{74F18E49-9291-4829-B777-4F636B1C29E7}"},
        {"BuildCommonFeeBill", "{46D6ECE0-7A5A-4D33-BB7B-A77F1BEA56E2}"}, {"GetBillAttachment", "{4E5D89B9-94E3-49C8-B2FE-E7CB26F535EE}"},
        {"AttachmentControl", "{DBB43537-9A07-4831-A184-2A9A031054AC}"},
    }},
    {"qxQueryService", "{EE94AC47-E7E6-469D-9393-E1F4A4897FE6}", "{B82029A0-E058-4815-BA99-57E7775D0DC0}", {
        {"ExecuteQuery", "{B6F62AA5-9C90-49F5-9A8A-D103695A00E7}"}, {"ExecuteQueryBySP", "{99BE9C32-D009-4CAA-B2E8-9889674D341B}"},
        {"GetTreeDataSet", "{DA7179B1-8978-439D-A4F3-FCA790D9D424}"}, {"GetStockWarnData", "{525D8459-BFA8-4D64-81C0-F6F9233E114C}"},
        {"CheckStockWarn", "{DC4433AD-3DBB-41F1-99D8-CBA3FF73CDE8}"}, {"CheckPartnerAccountWarn", "{3E49EF4D-9F7A-4738-9F7B-7CC6552812C0}"},
        {"CheckOverLimitDayWarn", "{9D870B07-69FC-47C2-A674-5C566C8BB8BA}"}, {"GetPreGoodsStockInfo", "{4A97AF29-EAEC-4B85-819A-B4A238658FE5}"},
        {"GetPreAngencyStockInfo", "{F93EDFE9-F345-4999-AE95-B3FAE07F0DFA}"}, {"GetPromotions", "{E630D4E4-3CF5-4747-B323-8C02FDEEB788}"},
        {"GetSequenceCode", "{E6118967-79A6-467D-9787-BA4E17935EEA}"}, {"GetBatchList", "{B85674FF-88F4-4B90-94B3-A1FE97E6781D}"},
        {"CheckCompanyAccountWarn", "{DE521EC0-3EC1-444F-A940-C5D8E9F64699}"}, {"SetCheckedFlag", "{4A46B087-A312-4FD2-9060-E8C51BE5ED2D}"},
        {"GetPusMoneyhPlanUsedInfo", "{834ABADD-9D20-49C0-BF26-8F59097718BE}"}, {"ApplyRepairControls", "{330CA4DE-B377-49D4-85CB-5C095D28B541}"},
        {"GetFeedBackHistory", "{651D531E-5495-4B3D-B497-11A8B98AC755}"}, {"CheckRepairUnCompleteWarn", "{4CDCF6F6-8D01-41B8-98D7-84AA85EDD157}"},
        {"LoadRepairControlInfo", "{867A8595-2AE4-49E3-A80A-E95128D7A470}"}, {"CheckGoodsOverDateWarn", "{C7072FE8-DA85-472E-BA9C-D48023B5CBAA}"},
        {"GetTipBillCount", "{17D9F39C-41D1-4C93-B217-2794A6EE3222}"},
    }},
    {"qxLookupService", "{1860C7C4-0A60-4449-9E72-8E32E62B2811}", "{F42DB361-46EA-441C-9D37-CE5B8062CB68}", {
        {"GetGoodsByClassId", "{EE1194C4-47E6-483E-B078-A413CE1EC2BC}"}, {"GetGoodsByName", "{D4F900D8-C74D-4CB4-B366-22ADAF61004E}"},
        {"GetLookups", "{C78ABFD7-D665-4483-92E7-7AB62A5F5EFF}"}, {"GetBaseGoodsByName", "{7B69657B-22EB-4216-A949-7C8BD90D9920}"},
        {"GetBaseGoodsByClassId", "{04C45DD7-D707-4E09-A97A-2539FD8B2106}"}, {"GetLookupIncremental", "{E97141BB-541C-4CEA-B64A-043CC7AF5681}"},
        {"GetPartnerIncremental", "{5D442ABD-F567-4E7E-A6F9-9EEABF1D91E6}"}, {"GetPartnerById", "{18ADFDF9-BBD4-498A-A1BE-64E799A43183}"},
        {"GetLookupByLogicalName", "{74FE13BB-B293-4BC5-B787-44B029D8D1A9}"},
    }},
    {"qxSystemService", "{AB03DB37-486C-400B-AFCA-90462F7D05B5}", "{FDD51803-9DBF-43E6-B56A-BB180861A7FC}", {
        {"GetDataSet", "{D3575808-9C75-4834-9004-A4B8FCD98282}"}, {"ExecuteSQL", "{5E9B8FBA-A15D-43AA-887D-03E35A25957C}"},
        {"OpenBusiness", "{EFB1CAA0-ECA3-4A09-A559-D3660B7BD377}"}, {"GetId", "{72715AA4-601C-4C74-B7CD-172BA146ADF2}"},
        {"GetStepId", "{EA0E4803-074D-4F26-96DD-723BCF67E294}"}, {"GetPermit", "{3BA60B95-CB67-42B1-A4E9-E8C319C1CA25}"},
        {"ProfileReset", "{72F705C3-DB04-41D4-9009-943AB1F333FA}"}, {"LoadDBConfig", "{03F68401-B3A0-458B-911A-CD2361F352DF}"},
        {"SaveDBConfig", "{FCC53420-34DC-44E2-AF3C-36D371E29B7D}"}, {"GetBillTypeData", "{20BB83EB-5576-4308-AE7B-7F434AEDF0C6}"},
        {"GetStockLimitGoods", "{7824CF68-864C-4E5F-99CD-93EF8E1FAA00}"}, {"FillStockLimitGoods", "{D555AE1C-3D1F-4BFC-B1E6-13FF780F9F90}"},
        {"GetMonthBalanceHistoryData", "{16DB01A6-876E-4C6D-B0E8-294E6BFC0DFE}"}, {"MonthBalance", "{397D5C95-5A35-4B69-BB0B-D6B44CEE0C79}"},
        {"GetAccountHistoryData", "{CC71B2A4-3F77-4644-BB9F-766A90473FC3}"}, {"UnMonthBalance", "{B5EBDEC0-117A-47AA-ADE4-6685F697E5F6}"},
        {"GetStyles", "{07F163D6-1815-41D1-A568-C9685640F080}"}, {"GetStyle", "{1EB3D826-5F18-493E-8437-B9D3031D3230}"},
        {"IsPostingBill", "{C1F892B4-4D3B-44AA-9A57-4878E7312859}"}, {"GetQueryParamObject", "{8227AEC7-6CDB-442F-BEA3-5FF7CF287A32}"},
        {"YearBalance", "{1CBF9AB2-72AB-4133-AC28-41C3AD975C51}"}, {"GetReportAliasesDataSet", "{F440D2EC-4B36-4104-8CB8-062DD489D56C}"},
        {"GetTableFields", "{98F327E2-B177-4054-BEFB-B8CA8BED3AE1}"}, {"GetBaseInfoPrintAliases", "{E7612B5F-98A0-4A30-84AD-FAAF20E46732}"},
        {"LogPrint", "{46D4034A-C23F-4E19-A6DD-528786366F2D}"}, {"GetBillPrintedInfo", "{890FFEA5-063F-47D9-8B53-33E2FCC268D8}"},
        {"ExecuteSQLWithTransaction", "{4EAA9122-E286-4515-A1CE-7D48E18B46D4}"}, {"GetBillPrintAliases", "{F0B5A5AD-5B72-4841-9631-0E605A66E6DB}"},
        {"SetUserPermit", "{3AE09BE6-2B73-4C37-B714-E878702ECCD4}"}, {"GetServerTime", "{1E809FF9-9B2D-424F-8104-37FACE07A0F7}"},
        {"SaveSysLog", "{9FBCBDA9-4915-4FF4-9DE0-BB806A86C9B4}"}, {"NotifyBaseInfoChanged", "{D23F5A5C-5630-45E4-AE1C-8AE6F62622DB}"},
        {"GetGoodsForPriceManager", "{35B00750-AF73-4929-8C85-C69258AD4185}"}, {"GetPushMoneyPlan", "{BE695AA7-0BFC-4A6A-8F7B-21F4CB573E0B}"},
        {"DeletePushMoneyPlan", "{B67C9760-EA10-4F21-AE52-B32047AB985E}"}, {"DeletePriceProtect", "{64724007-796B-41D1-9573-616059618F01}"},
        {"SavePushMoneyPlan", "{97055718-7C61-4453-AE14-B2965CAB2A7D}"}, {"CheckPushMoneyPlanUsed", "{39275D13-B16D-44A5-9D60-56CDAC97A31D}"},
        {"ValidatePushMoneyPlan", "{911FF566-1837-46F5-8F2E-84705C620F0B}"}, {"GetGoodsBarCodes", "{984F42B6-7FA6-4401-9009-AB9DD5FBE8ED}"},
        {"GetPriceProtect", "{86B034B2-F297-45E8-95C0-8FF6BF0A79E9}"}, {"SavePriceProtect", "{F8242622-0F6A-4533-A342-08BD13B28C91}"},
        {"BackUpProfile", "{28E2BC46-8AF6-4B0C-BF48-E88CF1748D43}"},
        {"GetTotalPrintCount", "{6F0C2B1E-5A7D-4E39-9C84-2D1B7A3E5F60}"},
    }},
    {"qxFinanceService", "{4C385697-CFD0-467D-BF00-DA56152D4E64}", "{248B93E7-7A06-4EB4-9128-2E1A6C35B2F2}", {
        {"GetCredenceData", "{F5685745-0543-49A7-A9C0-EF781ABCFAB1}"}, {"GetAssignedBill", "{A95A53E5-E161-41CF-B4A7-A935C3A08C67}"},
        {"GetAssignedMaterialFlowBill", "{3D7D08C6-D4CB-41F5-B2A5-36BEB330E060}"}, {"GetBillForAssign", "{1804970C-31C9-43E8-BF9D-854DAD1B942D}"},
        {"GetMaterialFlowBillForAssign", "{CF23F039-283E-4D1E-8F5D-96A41C5C4B91}"}, {"GetOtherBillPayMoney", "{D7CE464B-52FC-43BA-A5FA-FE7E0B2EB0A8}"},
        {"GetOtherMaterialFlowBillPayMoney", "{95E2B5E0-41C1-4F70-87F4-6DA1F1EF9C18}"}, {"GetAccountFieldValue", "{831EB522-EA9C-4EFF-9786-1C8E55BC1DDD}"},
        {"GetPreRemain", "{9655E4C8-39BD-4BB9-A6E5-B19B489CFDBD}"}, {"GetPartnerAccountPremain", "{D165F1F4-9075-4931-B1F6-A8063E8E8A88}"},
        {"GetMaterialFlowAccountPremain", "{5F3A41C7-5A58-4FBB-B410-6A6F3871B946}"}, {"GetMonthBalanceInfo", "{BE41A771-75E6-4E68-B1A2-92A3E71CC74C}"},
        {"SaveIniPartnerAccount", "{D59594A6-E581-449E-8451-3C983C77C1CA}"}, {"SaveIniAccount", "{71CA2571-3736-47C8-B810-2CC9FA283391}"},
    }},
    {"qxPromotionService", "{342CC7B1-ACF4-45E2-805A-372BB0318069}", "{6150C996-FC14-4E50-B982-A4FE7F14D75E}", {
        {"GetPromotion", "{902A59ED-12B4-4DA9-BED2-7D87E7A74682}"}, {"GetPromotionGoods", "{CA329D88-0634-4814-8E72-EF43504F9BAA}"},
        {"SavePromotion", "{EF84F596-195E-4D82-AB5B-168E529CDF06}"}, {"GetPromotions", "{E480AA58-A13E-4700-AD52-A12B90219EBF}"},
        {"GetGoodsPromotion", "{5AE6D9B6-FD37-415D-89AB-602B5D649466}"}, {"DeletePromotion", "{C4249AF5-EE80-435C-B4A1-E61D2FEE33C3}"},
        {"QueryPromotionGoods", "{EBB28339-CC24-4222-ADF4-FDE9D50D314F}"}, {"IsGoodsInPromotion", "{9BB90954-E946-4E9C-A14B-45D0F7E87E4A}"},
        {"GoodsPromotionCheck", "{AC3A47B6-CE7D-4314-90D3-0D67B17AC221}"},
    }},
    {"qxRetailService", "{A504C37C-8D8D-4000-91FC-39A496B97AB4}", "{DED4F905-9F80-4B86-840A-E6F896695641}", {
        {"NewRetailBill", "{1A574084-EA7D-4F36-8D32-025AC348BDC7}"}, {"SaveRetailBill", "{3915EB1B-4C5B-41D3-A81D-AC4CA1910A46}"},
        {"GetVIPPrice", "{32E9F48F-C5C5-470E-AA10-DB2E66233AA1}"}, {"GetRetailBillPrint", "{7A267079-FEDA-4CD4-9A18-67C0E4A6C6D5}"},
        {"PostRetailBill", "{49212688-784E-4359-B1CD-FD8AB7B5A4E7}"}, {"GetRetailBill", "{47B7BD20-5BCE-4ACE-9E1B-C74489D01814}"},
        {"GetRetailGoods", "{5F60A25C-CC22-4033-A658-E30F53F05DFE}"}, {"GetRetailBillCode", "{D55B37FA-F6EE-4AA1-A35B-86E23F1F652F}"},
        {"GetBillGoodsForSelect", "{92B21396-878D-406E-8315-04124BC66ED8}"}, {"GetOnlinePosList", "{7A6DD8EC-9073-470E-8DDE-9287E53FCF96}"},
        {"RegisterPos", "{858EE08D-8D9D-4C29-B500-15546BBB50B4}"}, {"UnregisterPos", "{0785A90C-0307-47F4-9E36-FBB6ED548B47}"},
        {"IsPosRegistered", "{EE999928-F2EE-4CC8-8B82-DA36EF348DAD}"}, {"GetBillToPickup", "{9B0D00BC-F51E-40F3-A444-288FFBC89507}"},
        {"ClearHangUpBill", "{8C3896D8-1970-490D-8E61-7DE3AC47A039}"}, {"GetRetailPriceInfo", "{645979FB-CC8D-4A68-8C38-1C288045370D}"},
        {"GetPrevBillId", "{CC4D366C-CF94-4D51-9094-F526D711F029}"}, {"GetNextBillId", "{B04C22B1-B811-45E2-9B85-27AA200F7678}"},
        {"IsVIPUsed", "{5FA10E78-FB52-460D-8A4D-F51F2859DF69}"}, {"GetVipDataByCode", "{91FEE56B-9AAA-4E82-8DFB-F2E7027B3C27}"},
    }},
    {"qxGoodsService", "{AF79F446-837F-4736-B7C5-969414E9CC7D}", "{CF5A242B-A5AD-4CFF-8320-D232D12076D9}", {
        {"GetGoodsPriceInfo", "{3C18BBBF-8222-48C9-BF1A-8DF68BBAA792}"}, {"GetGoodsInfoById", "{AD08A422-0A1E-4D24-8720-9F1D50566EA7}"},
        {"SaveGoodsInfo", "{E6D067FF-3188-4678-A030-ABB37BD13836}"}, {"DeleteGoods", "{1849B123-41EC-4AAA-BF66-A2555C639640}"},
        {"ChangeGoodsClass", "{EEFD547B-FDEB-404D-8D7A-EC7964A0E4DA}"}, {"CanChangeSequenceFlag", "{E9293397-0C22-46C0-BAA5-EA95421F260D}"},
        {"IsGoodsUsed", "{C147504D-398B-49E8-A062-5A23F0DCB87E}"}, {"GetPrePrices", "{66BBE186-EA21-4704-B5DB-2F36C06A8E13}"},
        {"GetPreDiscs", "{6804D6BE-2532-4FAA-9262-304A2459B2B5}"}, {"GetAllGoodsPrices", "{062B9AEF-9F60-476F-B852-D96B965AC84F}"},
        {"SaveAdjustedPrices", "{F8C2D537-91F5-41FE-9CCA-3873C3C189DF}"}, {"GetGoodsBatch", "{91779289-E192-4298-BDAA-FB748A853700}"},
        {"GetGoodsPhoto", "{3F7995BF-2E1A-47F5-B2D5-E182971C400A}"}, {"GetGoodsBatchForSelect", "{866A7AD7-B250-4F42-B3A3-F3CC7CD6E5A6}"},
        {"CanChangeCostEcc", "{54814D48-BF10-4444-B02C-3070AB0DC02E}"}, {"GetGoodsInfoBySeqCode", "{C104EAE8-F407-47F1-96D1-8D6CAA30D075}"},
        {"SaveGoodsBarCodes", "{7675979A-CD1A-4F8C-BCC7-65A195EEBD6A}"}, {"GetGoodsUsedInfo", "{D71E74A2-829D-4CD5-8CC9-64102FDEFAA1}"},
        {"GetGoodsBatchInfos", "{0FE80488-B679-4831-90B8-086786BF83FF}"},
    }},
};

// Records and their UIDs, in definition order.
const std::vector<std::pair<std::string, std::string>> kRecords = {
    {"GoodsInfo", "{3D9610AA-A724-4BE7-A6E5-B03BF724E2BF}"}, {"GoodsBaseInfo", "{46369815-BF68-453D-9E97-1D96ABC02216}"},
    {"Entity", "{B9A4B6DB-CA94-405A-9634-E670CBC3D4F3}"}, {"qxQueryParam", "{20B592F4-3624-4BED-82B5-1EDDE2422C62}"},
    {"BillTypeInfo", "{6A2F8680-EC81-4FCB-96BF-69089F36EF5A}"}, {"BillInfo", "{C1B05ADF-7CFE-45FC-80B6-0D782540DC79}"},
    {"SysUser", "{C071A963-5BDC-4575-9E1D-9E493A7727B2}"}, {"qxLoginUserInfo", "{AC05CDB0-2DF8-473B-A428-9E286D580E2D}"},
    {"AuditedError", "{BCC3C8F2-54F6-4608-A544-BAA6A09E110C}"}, {"goodsStockInfo", "{7741A4AF-6C6D-4773-BED8-D2503CD75EB1}"},
    {"DBConfig", "{79B9F3F5-DB60-4A98-ABF3-FCD1C96629DF}"}, {"CheckInfoRecord", "{7BAF5177-38E5-41BD-8790-0C0EE88A51DB}"},
    {"BillPostInfo", "{07C4AB97-36E7-4048-AAA7-88E6A7D55BDE}"}, {"PartnerAccountPreremain", "{4430F400-556C-466A-A25D-5B4B60E0E9DE}"},
    {"PromotionGoods", "{BB410DF2-BFD8-40F2-842D-E46F8ACCB73B}"}, {"GoodsSaleInfo", "{B8DCEB7D-3BB7-4F8E-AB6D-6A040948E173}"},
    {"MonthBalanceInfo", "{2336F638-B7D1-4B5A-BA4B-8AAA5FF09306}"}, {"MultiUnitInfo", "{61032B95-8A7B-421E-973B-2853DB73D35C}"},
    {"LoginResult", "{163EDFFC-7BDE-4457-A142-00D7D41EFC42}"}, {"VIPInfo", "{33F89784-1F2F-4AE8-A077-72124BDCE35F}"},
    {"ServerVersionInfo", "{80F4FE3B-EC8B-4466-8020-9C729CAF37B8}"}, {"CompanyReport", "{44270493-981A-4648-9A2B-2B12E355EA65}"},
    {"GoodsRepairInfo", "{BB229980-93C8-46BA-B1C6-4F0A98F4C03E}"}, {"GoodsBatchInfo", "{79E5F2AA-EF1D-4EDF-BAA0-BA60F22F12F6}"},
    {"RepairControls", "{7F63A025-2B87-4AA5-BBFB-13D82CE3C1C5}"}, {"BILLPRINTEDINFO", "{7A1AB1F2-F9E3-4F69-9C1C-9E1C27FAF697}"},
    {"AngencyStockInfo", "{F0A1EB2A-7617-415D-93D0-14A444AF73A1}"},
};

// Array types and their UIDs in definition order, ten in all. ExpectTypes removes four other
// arrays by name before comparing, StringArray among them, so that name can turn up in the
// parameter lists below without having a row here.
const std::vector<std::pair<std::string, std::string>> kArrays = {
    {"GoodsArray", "{7B3395DF-15DC-4E3E-B855-192C4657955E}"}, {"IntArray", "{9FD568B7-734B-447E-8DC1-60C84B93897F}"},
    {"GoodsBaseInfoArray", "{13D51C52-8C39-4A17-8A20-341761956EFA}"}, {"qxBillTypes", "{EEF03BC4-D4AB-4BAA-A2A1-380E5CB46DBE}"},
    {"BillInfoArray", "{DD0E3756-5066-411B-806F-A9A2BD9626D9}"}, {"SysUserArray", "{15F828B2-45E8-4365-8C79-7D0387BEE7AB}"},
    {"qxQueryParamList", "{C9D468AB-6FAD-41B5-81FF-6C303542778C}"}, {"LargeIntArray", "{985F0FE0-1509-4D7D-9AA2-CA9457E531E9}"},
    {"GoodsInfoArray", "{69438D1B-7A00-41A2-8130-1FEB854BE978}"}, {"MonthBalanceInfoArray", "{B4DC1974-2CA7-4EC3-9C6F-DC206BA639D1}"},
};

// The concrete services of a document, in order (the platform's abstract ones left out).
std::vector<const ServiceDef*> Concrete(const LibraryDef& lib) {
    // The result holds pointers into lib.services, not copies. The LibraryDef must therefore
    // outlive the returned vector and its service list must not change meanwhile; callers keep it
    // in a local variable rather than passing a temporary.
    std::vector<const ServiceDef*> r;
    // Iterating by reference is what makes taking the address valid: a by-value loop variable
    // would leave every pointer aimed at a copy that is gone after its iteration. Document order
    // carries over to the result, and the tests index by it.
    for (auto& s : lib.services)
        if (!s.isAbstract) r.push_back(&s);
    // Empty when the document has nothing but abstract services. Callers assert the size before
    // they index into it.
    return r;
}

// Checks one parsed service against its table row. It returns void because the fatal ASSERT below
// needs that, and a fatal failure leaves just this function: the calling test goes on with the
// next service, so one run can report several broken services.
void ExpectService(const ServiceDef& s, const ServiceRow& row) {
    // Adds the service name to each failure reported from here on in this function. Without it, a
    // mismatch at some operation would show two strings but not which of the services they belong
    // to.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(s.name, row.name);
    EXPECT_EQ(s.uid, row.uid);
    EXPECT_EQ(s.interfaceUid, row.iid);
    // Has to be fatal, since the loop below indexes both lists with the same i. With 8 parsed
    // operations against 9 expected, the last step would read past the end of s.operations.
    ASSERT_EQ(s.operations.size(), row.ops.size());
    // Pairs by position, so an operation inserted in the middle while another is dropped elsewhere
    // keeps the size equal but reports a mismatch for each shifted place. The first one reported
    // is the place to look.
    for (size_t i = 0; i < row.ops.size(); ++i) {
        EXPECT_EQ(s.operations[i].name, row.ops[i].first);
        EXPECT_EQ(s.operations[i].uid, row.ops[i].second);
    }
}

// Records, arrays, enumerations and sinks alike in both documents.
void ExpectTypes(const LibraryDef& lib) {
    // Collected as name and UID pairs, the same element type as kRecords, so that a single vector
    // comparison covers count, order, names and UIDs together.
    std::vector<std::pair<std::string, std::string>> structs;
    // Three records are skipped by name and so have no row in kRecords; their UIDs are not
    // compared. A record with another name that is added to a document fails the comparison until
    // kRecords gets a row at the same position.
    for (auto& s : lib.structs)
        if (s.name != "UserInfo" && s.name != "DataParameter" && s.name != "TableRequestInfo")
            structs.emplace_back(s.name, s.uid);
    // A non-fatal check, so a wrong record list still lets the arrays, enumerations and sinks be
    // examined in the same run.
    EXPECT_EQ(structs, kRecords);
    // Same method as for the records: drop the names that have no row in the table, then compare
    // what is left as one ordered list.
    std::vector<std::pair<std::string, std::string>> arrays;
    for (auto& a : lib.arrays)
        if (a.name != "StringArray" && a.name != "VariantArray" && a.name != "DataParameterArray" &&
            a.name != "TableRequestInfoArray")
            arrays.emplace_back(a.name, a.uid);
    EXPECT_EQ(arrays, kArrays);
    // Fatal because the next checks read index 1. It also ends the function on failure, in which
    // case the sinks are not compared. Only the second enumeration is examined; the first is
    // merely counted.
    ASSERT_EQ(lib.enums.size(), 2u);
    EXPECT_EQ(lib.enums[1].name, "qxQueryType");
    EXPECT_EQ(lib.enums[1].uid, "{DF3A001D-E8D9-4F08-BB12-B89743004111}");
    // The prefix is optional. value_or turns an absent one into an empty string, so a missing
    // prefix shows up as an ordinary mismatch with "0" instead of an access to an empty optional.
    EXPECT_EQ(lib.enums[1].prefix.value_or(""), "0");
    // The order of the values matters, as the last test ties the number of qtStoredProc in the
    // contract to that in the base library. The parentheses around the vector are required: the
    // preprocessor splits macro arguments at commas inside braces, but not at those inside
    // parentheses.
    EXPECT_EQ(lib.enums[1].values, (std::vector<std::string>{"qtSQL", "qtStoredProc"}));
    std::vector<std::string> sinks;
    // Three fields are joined without a separator to keep each sink on one line. The result stays
    // readable because each UID brings its own braces, as in name{uid}{interface uid}. A wrong UID
    // therefore appears within the whole string of its sink.
    for (auto& s : lib.sinks) sinks.push_back(s.name + s.uid + s.interfaceUid);
    EXPECT_EQ(sinks, (std::vector<std::string>{
                         "DataChangeNotification{10309CDF-EA24-4F8B-9678-8D1EF426955F}{1309480C-AEF8-48E0-A27F-E6090F441B46}",
                         "BaseInfoChangedSink{91B279F2-6551-486D-A163-BBD9060C0E6B}{665D3C9B-6F38-48A8-A3E1-08D0BC69E6A2}",
                         "SendMessageSink{DF99A347-C9A9-4B28-A1D8-4A995B083704}{6C9AC86E-1F13-4218-9B57-914EB0F9037E}"}));
}

// Looks a record up by its exact, case-sensitive name and returns the first match. The pointer
// refers into lib, so it is valid only while lib lives and its struct list is left alone.
const StructDef* FindStruct(const LibraryDef& lib, const std::string& name) {
    for (auto& s : lib.structs)
        if (s.name == name) return &s;
    // No match is reported as a null pointer rather than a test failure, which leaves it to the
    // caller to assert with the name it asked for.
    return nullptr;
}

}  // namespace

// The full check of the library document: its identity, then the concrete services against
// kMessageService and kLibraryServices, then the shared types, and at the end the operations of
// the abstract data service. Adding a service means changing the size, the count list and the
// table together.
TEST(ServiceDefinition, LibraryDocumentListsTwelveServicesWithTheirOperationsAndUids) {
    // Parsed afresh in each test from the XML text that LibraryXml supplies, so no test depends on
    // what another did. This local also owns the services that svcs points to below, and has to
    // stay in scope until the last check.
    LibraryDef lib = ReadServiceDefinition(LibraryXml());
    EXPECT_EQ(lib.name, "qxLibrary");
    EXPECT_EQ(lib.uid, "{50484D8D-E912-4147-9030-92DB277F858C}");
    EXPECT_EQ(lib.version, "3.0");
    auto svcs = Concrete(lib);
    // Guards the indexing below. Twelve is the message service plus the eleven rows of
    // kLibraryServices, so the loop reaches svcs[11] at most. If a row is added to the table, this
    // number has to rise with it, or the loop would index past the asserted size.
    ASSERT_EQ(svcs.size(), 12u);
    // Gathering the counts first gives one failure line that shows all services side by side,
    // before the detailed comparison reports single operations. That makes it quick to see which
    // service gained or lost one.
    std::vector<size_t> counts;
    for (auto* s : svcs) counts.push_back(s->operations.size());
    // In service order: 1 for qxMessageService, 2 for LoginService, 9 for qxService, 72 for
    // qxBaseInfoService and so on to 19 for qxGoodsService, 267 together. These numbers are
    // written out separately from the table, so an operation dropped from both the document and
    // its row is still noticed here.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 9, 72, 47, 21, 9, 44, 14, 9, 20, 19}));
    ExpectService(*svcs[0], kMessageService);
    // Shifted by one because svcs[0] is the message service checked above: row 0, LoginService,
    // meets svcs[1], and row 10, qxGoodsService, meets svcs[11].
    for (size_t i = 0; i < kLibraryServices.size(); ++i) ExpectService(*svcs[i + 1], kLibraryServices[i]);
    // Index 1 is LoginService, the one service here expected to descend from the login branch of
    // the abstract services. Ancestors are not part of ServiceRow, which is why they are checked
    // apart from the table.
    EXPECT_EQ(svcs[1]->ancestor, "MultiDbLoginService");
    // Starts at 2 to pass over the message service and the login service. From qxService onwards
    // each one must name DataAbstractService, whose operations are listed at the end of this test.
    for (size_t i = 2; i < svcs.size(); ++i) EXPECT_EQ(svcs[i]->ancestor, "DataAbstractService");
    ExpectTypes(lib);
    // The operations the services inherit, on the platform's abstract service.
    std::vector<std::string> inherited;
    // Searches the complete service list rather than svcs, because Concrete has left the abstract
    // services out. If the service were absent, inherited would stay empty and the comparison
    // below would fail, so no separate check for its presence is needed.
    for (auto& s : lib.services)
        if (s.name == "DataAbstractService")
            for (auto& op : s.operations) inherited.push_back(op.name);
    // Fourteen names in definition order. They are not included in the counts above: a concrete
    // service lists its own operations only, which is how qxLookupService comes to 9 although it
    // descends from this one. UIDs are left out of this comparison.
    EXPECT_EQ(inherited, (std::vector<std::string>{
                             "GetSchema", "GetData", "UpdateData", "ExecuteCommand", "ExecuteCommandEx", "GetTableSchema",
                             "GetCommandSchema", "SQLGetData", "SQLGetDataEx", "SQLExecuteCommand",
                             "SQLExecuteCommandEx", "GetDatasetScripts", "RegisterForDataChangeNotification",
                             "UnregisterForDataChangeNotification"}));
}

// The core document has one concrete service but repeats the shared types. Using the same row and
// the same ExpectTypes as the library test is what proves the two documents agree: a type changed
// in one of them alone makes one of the two tests fail.
TEST(ServiceDefinition, CoreDocumentListsTheMessageServiceAndTheSameTypes) {
    LibraryDef lib = ReadServiceDefinition(ServerCoreLibXml());
    EXPECT_EQ(lib.name, "qxServerCoreLib");
    EXPECT_EQ(lib.uid, "{CF78B8AE-2DC7-4A66-9FB6-3682E7616108}");
    auto svcs = Concrete(lib);
    // Fatal, as svcs[0] is read next. It also states that none of the other services from the
    // library document may appear here as concrete ones.
    ASSERT_EQ(svcs.size(), 1u);
    ExpectService(*svcs[0], kMessageService);
    // The counterpart of Concrete: here the abstract services are the ones kept. Names are copied,
    // so this list does not depend on pointers into lib.
    std::vector<std::string> abstracts;
    for (auto& s : lib.services)
        if (s.isAbstract) abstracts.push_back(s.name);
    // An exact list in order, so a new abstract service in this document has to be entered here as
    // well. Two of the names, DataAbstractService and MultiDbLoginService, are the ancestors that
    // the library test expects.
    EXPECT_EQ(abstracts, (std::vector<std::string>{"DataAbstractService", "SimpleLoginService", "BaseLoginService",
                                                   "MultiDbLoginService", "MultiDbLoginServiceV5"}));
    // Compares with the same kRecords and kArrays as the library test, with the same names
    // skipped. A new shared record therefore needs one new table row and a change in both
    // documents.
    ExpectTypes(lib);
}

// Takes a sample of operations and compares each parameter list as one line of text. Flattening
// the list lets a single comparison cover the number of parameters, their order, names, types and
// directions.
TEST(ServiceDefinition, ParameterListsKeepNamesTypesDirectionsAndOrder) {
    LibraryDef lib = ReadServiceDefinition(LibraryXml());
    struct Case {
        // A function result is an ordinary entry whose flag is Result, so an operation without one
        // simply starts with its first argument, as PostBill does. The format has to match the
        // text built in the loop below exactly, down to the single spaces.
        std::string service, op, params;  // "Name:Type:Flag" joined by spaces, Result first
    };
    // The spellings are intentional expectations and must not be tidied: ABillTypeCode stands
    // beside ABillTypecode, AGoodsId beside AGoodsid, and the type COMPANYREPORT beside the record
    // CompanyReport. The comparison is case-sensitive, so normalising a name in the document or
    // here breaks the match.
    const std::vector<Case> cases = {
        {"LoginService", "ClientLogin",
         "Result:Boolean:Result AUserId:String:In APassword:String:In AConnectionName:String:In AErrorMessage:String:InOut"},
        {"qxBillService", "NewBill",
         "Result:Binary:Result ABillTypeCode:String:In ABillInfo:BillInfo:Out aTableNameArray:StringArray:In"},
        {"qxBillService", "PrevBillId", "Result:Int64:Result ABillId:Int64:In ABillTypecode:String:In"},
        {"qxBillService", "PostBill", "BillPostInfo:BillPostInfo:In"},
        {"qxBillService", "GetSplitTemplete", "Result:Binary:Result"},
        {"qxBaseInfoService", "GetPartnerFinanceInfo",
         "APartnerId:Int64:In AShopId:Int64:In AReceive:Currency:InOut APay:Currency:InOut ARemain:Currency:InOut"},
        {"qxBaseInfoService", "GetCompanyReport", "Result:COMPANYREPORT:Result"},
        {"qxBaseInfoService", "AccountIdBelongTo", "Result:Boolean:Result AChildId:Int64:In AParentid:Int64:In"},
        {"qxQueryService", "CheckStockWarn", "AShopId:Int64:In ACount:Integer:Out AStoreHouseId:Int64:Out"},
        {"qxQueryService", "GetSequenceCode",
         "Result:Binary:Result AGoodsId:Int64:In AStoreHouseId:Variant:In AIsHistory:Boolean:In ABeginDate:DateTime:In "
         "AEndDate:DateTime:In"},
        {"qxLookupService", "GetLookups",
         "Result:Binary:Result ADataSetNames:StringArray:In aTableNameArray:StringArray:In"},
        {"qxGoodsService", "GetGoodsPriceInfo", "Result:Binary:Result AGoodsid:Int64:In AShopId:Int64:In"},
        {"qxRetailService", "GetRetailPriceInfo",
         "AStorehouseId:Int64:In AGoodsId:Int64:In ACardId:Int64:In ARetailPrice:Currency:Out AVIPPrice:Currency:Out "
         "APromotionPrice:Currency:Out ADiscountRate:Double:Out APriceType:Integer:Out"},
        {"qxPromotionService", "IsGoodsInPromotion",
         "Result:Boolean:Result AShopId:Int64:In AGoodsId:Int64:In AStorehouseId:Int64:In APartnerId:Int64:In "
         "APromotionType:Integer:In APromotionId:Int64:InOut APromotionName:String:InOut"},
        {"qxSystemService", "GetPriceProtect",
         "Result:Binary:Result APriceProtectId:Int64:In aTableNameArray:StringArray:In"},
        {"qxFinanceService", "GetMonthBalanceInfo", "Result:MonthBalanceInfoArray:Result"},
    };
    // A missing service or operation ends the whole test through ASSERT, while a wrong parameter
    // list is only recorded and the remaining cases still run.
    for (auto& c : cases) {
        // The service has to be found first because operation names are unique only within one:
        // GetPriceProtect, for example, exists in both qxBillService and qxSystemService with
        // different UIDs.
        const ServiceDef* s = lib.FindService(c.service);
        ASSERT_NE(s, nullptr) << c.service;
        const OperationDef* op = s->Find(c.op);
        ASSERT_NE(op, nullptr) << c.op;
        std::string got;
        // Adds a space before every entry but the first. For PrevBillId, got grows from
        // "Result:Int64:Result" to "Result:Int64:Result ABillId:Int64:In" and then gains "
        // ABillTypecode:String:In". An operation without parameters would give an empty string.
        for (auto& p : op->params) got += (got.empty() ? "" : " ") + p.name + ":" + p.dataType + ":" + ParamFlagName(p.flag);
        // The message adds service and operation, since many parameter lists look alike and the
        // two strings alone would not tell which case failed.
        EXPECT_EQ(got, c.params) << c.service << "." << c.op;
    }
    // Checks that documentation text outside ASCII survives parsing; the phrase means "save bill
    // data". It is compared with the literal in this source, so the encoding of this file must be
    // kept when it is edited.
    EXPECT_EQ(lib.FindService("qxBillService")->Find("SaveBillData")->documentation, "保存单据数据");
}

// Looks closely at a few records whose names and UIDs ExpectTypes already covers, this time at
// ancestors, field counts, single fields by position and documentation. The chosen positions act
// as samples: a field inserted or removed ahead of one moves it and fails the check.
TEST(ServiceDefinition, StructsCarryFieldsInDefinitionOrder) {
    LibraryDef lib = ReadServiceDefinition(LibraryXml());
    const StructDef* goods = FindStruct(lib, "GoodsInfo");
    ASSERT_NE(goods, nullptr);
    EXPECT_EQ(goods->ancestor, "GoodsBaseInfo");
    // Fatal to protect the access to index 21 that follows.
    ASSERT_EQ(goods->elements.size(), 27u);
    // Index 21 is the 22nd field. Each element pairs the field name with its type name, and both
    // must match. The extra parentheses keep the commas in the template arguments and braces from
    // splitting the macro call.
    EXPECT_EQ(goods->elements[21], (std::pair<std::string, std::string>{"HelpUnit", "String"}));
    const StructDef* promo = FindStruct(lib, "PromotionGoods");
    ASSERT_NE(promo, nullptr);
    // The sixth field. Its type is Decimal, whereas prices in the sampled parameter lists, such as
    // APromotionPrice, are Currency; the type name is expected just as the definition spells it.
    EXPECT_EQ(promo->elements[5], (std::pair<std::string, std::string>{"PromotionPrice", "Decimal"}));
    const StructDef* config = FindStruct(lib, "DBConfig");
    ASSERT_NE(config, nullptr);
    // Only the number of fields is pinned down for this record, so a renamed field would pass here
    // while an added or removed one would not.
    EXPECT_EQ(config->elements.size(), 41u);
    // The text means "configuration kept in the database". As with the operation above, it shows
    // that documentation is read for records too and that its characters are preserved.
    EXPECT_EQ(config->documentation, "放在数据库中的配置");
    // UserInfo is one of the three records ExpectTypes skips, yet it still has to be named as the
    // ancestor here.
    EXPECT_EQ(FindStruct(lib, "qxLoginUserInfo")->ancestor, "UserInfo");
}

// Two enumerations describe the query type, one in qx::services and one in the base library, and
// both are visible in this file. The test shows that they can be included together and that the
// checked value has the same number in each.
TEST(ServiceDefinition, ContractQueryTypeLivesBesideTheBaseLibrarysEnumeration) {
    // Evaluated by the compiler, so a difference stops the build instead of failing a run. Full
    // qualification says which enumeration is meant, as both namespaces are opened above. The cast
    // to int allows values of two distinct enumeration types to be compared by number.
    static_assert(static_cast<int>(qx::services::TqxQueryType::qtStoredProc) == qx::qtStoredProc);
    // Passes the base library's enumerator and expects its bare name, the same spelling that
    // ExpectTypes requires as the first value of qxQueryType in the documents.
    EXPECT_EQ(EnumName(qx::qtSQL), "qtSQL");
}
