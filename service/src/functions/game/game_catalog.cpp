#include "functions/game/game_catalog.hpp"

#include "functions/hashing.hpp"
#include "functions/korean.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>

namespace neugeut::service::functions {

namespace {

using R = Role;

// The mode's augments. The first eight are also in the demo account's augment dictionary.
const std::vector<Augment> AUGMENTS = {
    {1001,
     "기민함",
     "<mainText>공격 속도가 <keywordMajor>20%</keywordMajor> 증가합니다.</mainText>",
     {R::Marksman, R::Fighter},
     4.2},
    {1002,
     "흡혈귀",
     "<mainText>가한 피해의 <keywordMajor>10%</keywordMajor>만큼 체력을 회복합니다.</mainText>",
     {R::Marksman, R::Fighter, R::Assassin},
     4.0},
    {1003,
     "서리 불꽃",
     "<mainText>스킬 적중 시 적을 <status>둔화</status>시키고 추가 마법 피해를 줍니다.</mainText>",
     {R::Mage},
     3.0},
    {1004,
     "거인 학살자",
     "<mainText>자신보다 큰 적에게 <keywordMajor>추가 피해</keywordMajor>를 줍니다.</mainText>",
     {R::Marksman, R::Assassin, R::Fighter},
     3.1},
    {1005,
     "마법 폭탄",
     "<mainText>궁극기 사용 후 주변에 폭발을 일으킵니다.<br>재사용 대기시간 10초</mainText>",
     {R::Mage, R::Assassin},
     2.2},
    {1006, "질풍", "<mainText>이동 속도가 <keywordMajor>15%</keywordMajor> 증가합니다.</mainText>", {}, 3.3},
    {1007,
     "단단한 피부",
     "<mainText>받는 피해가 <keywordMajor>8%</keywordMajor> 줄어듭니다.</mainText>",
     {R::Tank, R::Fighter, R::Support},
     3.4},
    {1008,
     "처형인",
     "<mainText>체력이 낮은 적에게 주는 피해가 증가합니다.</mainText>",
     {R::Marksman, R::Assassin},
     2.4},
    {1009,
     "마법 연사",
     "<mainText>스킬 가속이 <keywordMajor>30</keywordMajor> 증가합니다.</mainText>",
     {R::Mage, R::Support},
     4.1},
    {1010,
     "눈덩이 굴리기",
     "<mainText>챔피언 처치에 관여할 때마다 공격력 <physicalDamage>2</physicalDamage> 또는 주문력 "
     "<magicDamage>4</magicDamage>를 영구히 얻습니다.</mainText>",
     {},
     3.6},
    {1011,
     "수호 천사의 가호",
     "<mainText>치명적인 피해를 입으면 <status>경직</status>된 뒤 체력 <healing>40%</healing>로 "
     "되살아납니다.<br>한 번만 발동합니다.</mainText>",
     {R::Tank, R::Fighter},
     2.8},
    {1012,
     "전격",
     "<mainText>기본 공격 세 번째마다 번개가 쳐서 <magicDamage>마법 피해</magicDamage>를 줍니다.</mainText>",
     {R::Marksman},
     3.2},
    {1013,
     "연금술사",
     "<mainText>물약과 영약의 효과가 <keywordMajor>두 배</keywordMajor>가 됩니다.</mainText>",
     {},
     1.6},
    {1014,
     "거대화",
     "<mainText>몸집이 커지고 최대 체력이 <healing>15%</healing> 증가합니다. 대신 이동 속도가 조금 "
     "줄어듭니다.</mainText>",
     {R::Tank, R::Fighter},
     2.9},
    {1015,
     "보호막 주입",
     "<mainText>아군에게 주는 <shield>보호막</shield>이 <keywordMajor>30%</keywordMajor> "
     "강해집니다.</mainText>",
     {R::Support},
     3.5},
    {1016,
     "치유의 손길",
     "<mainText>주는 <healing>치유량</healing>이 <keywordMajor>25%</keywordMajor> 늘어납니다.</mainText>",
     {R::Support},
     3.7},
    {1017,
     "관통",
     "<mainText>방어구 관통력과 마법 관통력이 <keywordMajor>15%</keywordMajor> 증가합니다.</mainText>",
     {R::Marksman, R::Mage, R::Assassin},
     3.5},
    {1018,
     "치명타 연습",
     "<mainText>치명타 확률이 <keywordMajor>25%</keywordMajor> 증가합니다.</mainText>",
     {R::Marksman},
     3.9},
    {1019,
     "마력 증폭",
     "<mainText>주문력이 <magicDamage>20%</magicDamage> 증가합니다.</mainText>",
     {R::Mage},
     4.3},
    {1020,
     "근력 증폭",
     "<mainText>추가 공격력이 <physicalDamage>15%</physicalDamage> 증가합니다.</mainText>",
     {R::Fighter, R::Assassin, R::Marksman},
     3.8},
    {1021,
     "철벽",
     "<mainText>방어력과 마법 저항력이 <keywordMajor>30</keywordMajor> 증가합니다.</mainText>",
     {R::Tank},
     3.6},
    {1022,
     "빠른 손",
     "<mainText>소환사 주문의 재사용 대기시간이 <keywordMajor>50%</keywordMajor> 줄어듭니다.</mainText>",
     {},
     2.5},
    {1023,
     "유리 대포",
     "<mainText>주는 피해가 <keywordMajor>25%</keywordMajor> 늘어나는 대신 최대 체력이 20% "
     "줄어듭니다.</mainText>",
     {R::Marksman, R::Mage, R::Assassin},
     2.7},
    {1024,
     "불사",
     "<mainText>체력이 0이 되면 <keywordMajor>2초</keywordMajor> 동안 죽지 않습니다.<br>재사용 대기시간 "
     "90초</mainText>",
     {R::Fighter, R::Tank},
     2.6},
    {1025,
     "도약",
     "<mainText>돌진 스킬을 쓰면 <shield>보호막</shield>을 얻습니다.</mainText>",
     {R::Assassin, R::Fighter},
     2.3},
    {1026,
     "얼음 송곳",
     "<mainText>기본 공격이 적을 <status>둔화</status>시킵니다.</mainText>",
     {R::Marksman, R::Tank},
     2.6},
    {1027,
     "폭주 기관차",
     "<mainText>계속 움직이면 <speed>이동 속도</speed>가 오르고, 부딪힌 적에게 피해를 줍니다.</mainText>",
     {R::Tank},
     2.4},
    {1028,
     "마나 샘",
     "<mainText>마나 재생량이 <keywordMajor>세 배</keywordMajor>가 됩니다.</mainText>",
     {R::Mage, R::Support},
     2.6},
    {1029,
     "영혼 흡수",
     "<mainText>주문 흡혈이 <healing>12%</healing> 증가합니다.</mainText>",
     {R::Mage},
     2.9},
    {1030,
     "저격수",
     "<mainText>멀리 있는 적일수록 주는 피해가 최대 <keywordMajor>15%</keywordMajor> 늘어납니다.</mainText>",
     {R::Marksman, R::Mage},
     3.0},
    {1031,
     "근접 전투",
     "<mainText>가까이 있는 적에게 주는 피해가 <keywordMajor>12%</keywordMajor> 늘어납니다.</mainText>",
     {R::Fighter, R::Tank, R::Assassin},
     3.0},
    {1032,
     "연쇄 번개",
     "<mainText>스킬이 적중하면 주변 적 세 명에게 번개가 튀어 <magicDamage>마법 피해</magicDamage>를 "
     "줍니다.</mainText>",
     {R::Mage},
     3.3},
    {1033,
     "벼락",
     "<mainText>궁극기를 쓰면 주변 적에게 벼락이 떨어져 <magicDamage>마법 피해</magicDamage>를 "
     "줍니다.</mainText>",
     {R::Mage, R::Assassin},
     2.5},
    {1034,
     "천하무적",
     "<mainText>강인함이 <keywordMajor>30%</keywordMajor> 증가합니다.</mainText>",
     {R::Tank, R::Fighter},
     2.7},
    {1035,
     "축복의 비",
     "<mainText>주변 아군이 매초 <healing>체력을 회복</healing>합니다.</mainText>",
     {R::Support, R::Tank},
     2.8},
    {1036,
     "추적자",
     "<mainText>적을 처치하면 잠깐 <speed>이동 속도</speed>가 크게 오릅니다.</mainText>",
     {R::Assassin},
     2.4},
    {1037,
     "강철 심장",
     "<mainText>최대 체력의 <keywordMajor>2%</keywordMajor>만큼 방어력을 얻습니다.</mainText>",
     {R::Tank},
     2.9},
    {1038,
     "죽음의 손길",
     "<mainText>체력이 30% 이하인 적에게 <magicDamage>추가 마법 피해</magicDamage>를 줍니다.</mainText>",
     {R::Mage, R::Assassin},
     2.8},
    {1039,
     "광전사",
     "<mainText>체력이 낮을수록 <keywordMajor>공격 속도</keywordMajor>가 빨라집니다.</mainText>",
     {R::Fighter, R::Marksman},
     2.7},
    {1040,
     "치유 폭발",
     "<mainText>아군을 치유하면 그 주변 적에게 <magicDamage>마법 피해</magicDamage>를 줍니다.</mainText>",
     {R::Support},
     2.2},
    {1041,
     "시간 왜곡",
     "<mainText>궁극기의 재사용 대기시간이 <keywordMajor>30%</keywordMajor> 줄어듭니다.</mainText>",
     {},
     3.4},
    {1042,
     "무한 동력",
     "<mainText>스킬을 맞힐 때마다 다른 스킬의 재사용 대기시간이 0.5초 줄어듭니다.</mainText>",
     {R::Mage, R::Fighter},
     3.1},
    {1043,
     "수정 갑옷",
     "<mainText><shield>보호막</shield>을 받을 때마다 방어력이 잠깐 오릅니다.</mainText>",
     {R::Tank, R::Support},
     1.9},
    {1044,
     "명사수",
     "<mainText>기본 공격 사거리가 <keywordMajor>100</keywordMajor> 늘어납니다.</mainText>",
     {R::Marksman},
     3.4},
    {1045,
     "비전 유성",
     "<mainText>스킬이 적중하면 유성이 떨어져 <magicDamage>마법 피해</magicDamage>를 줍니다.<br>"
     "<li>재사용 대기시간 8초</li><li>챔피언에게만 발동</li></mainText>",
     {R::Mage},
     3.0},
    {1046,
     "포로의 친구",
     "<mainText>포로 간식을 먹일 때마다 모든 능력치가 조금씩 오릅니다.</mainText>",
     {},
     1.2},
};

const std::vector<Item> ITEMS = {
    {6672, "크라켄 학살자", 3000,
     "<mainText><stats><attention>45</attention> 공격력<br><attention>40%</attention> 공격 "
     "속도</stats><br><br>"
     "<passive>쓰러뜨리기</passive>: 세 번째 기본 공격마다 <physicalDamage>추가 물리 피해</physicalDamage>를 "
     "입힙니다.</mainText>"},
    {3031, "무한의 대검", 3450,
     "<mainText><stats><attention>65</attention> 공격력<br><attention>25%</attention> 치명타 "
     "확률</stats><br><br>"
     "<passive>완벽</passive>: 치명타 피해가 <keywordMajor>40%</keywordMajor> 늘어납니다.</mainText>"},
    {3094, "고속 연사포", 2650,
     "<mainText><stats><attention>35%</attention> 공격 속도<br><attention>25%</attention> 치명타 "
     "확률</stats><br><br>"
     "<passive>저격</passive>: 충전된 공격의 사거리가 늘고 <magicDamage>추가 마법 피해</magicDamage>를 "
     "입힙니다.</mainText>"},
    {3006, "광전사의 군화", 1100,
     "<mainText><stats><attention>25%</attention> 공격 속도<br><attention>45</attention> 이동 "
     "속도</stats></mainText>"},
    {6655, "루덴의 동반자", 2750,
     "<mainText><stats><attention>90</attention> 주문력<br><attention>600</attention> "
     "마나<br><attention>20</attention> "
     "스킬 가속</stats><br><br><passive>장전</passive>: 스킬로 적을 맞히면 충전된 탄이 날아가 "
     "<magicDamage>추가 마법 "
     "피해</magicDamage>를 입힙니다.</mainText>"},
    {3089, "라바돈의 죽음모자", 3500,
     "<mainText><stats><attention>130</attention> 주문력</stats><br><br><passive>마법 걸작</passive>: "
     "주문력이 "
     "<keywordMajor>30%</keywordMajor> 늘어납니다.</mainText>"},
    {3135, "공허의 지팡이", 3000,
     "<mainText><stats><attention>95</attention> 주문력<br><attention>40%</attention> 마법 "
     "관통력</stats></mainText>"},
    {3020, "마법사의 신발", 1100,
     "<mainText><stats><attention>12</attention> 마법 관통력<br><attention>45</attention> 이동 "
     "속도</stats></mainText>"},
    {3814, "밤의 끝자락", 2900,
     "<mainText><stats><attention>50</attention> 공격력<br><attention>15</attention> 물리 "
     "관통력<br><attention>250</attention> "
     "체력</stats><br><br><passive>무효화</passive>: 적의 스킬 하나를 막는 <shield>주문 보호막</shield>을 "
     "얻습니다.</mainText>"},
    {6694, "세릴다의 원한", 3200,
     "<mainText><stats><attention>45</attention> 공격력<br><attention>35%</attention> 방어구 "
     "관통력<br><attention>15</attention> "
     "스킬 가속</stats><br><br><passive>쓰라린 추위</passive>: 스킬 피해가 적을 "
     "<status>둔화</status>시킵니다.</mainText>"},
    {3142, "요우무의 유령검", 2800,
     "<mainText><stats><attention>55</attention> 공격력<br><attention>18</attention> 물리 "
     "관통력</stats><br><br>"
     "<active>망령의 발걸음</active>: 잠깐 <speed>이동 속도</speed>가 크게 오릅니다.</mainText>"},
    {3158, "명석함의 아이오니아 장화", 900,
     "<mainText><stats><attention>15</attention> 스킬 가속<br><attention>45</attention> 이동 "
     "속도</stats><br><br>"
     "소환사 주문 가속이 <keywordMajor>10</keywordMajor> 늘어납니다.</mainText>"},
    {6692, "월식", 2800,
     "<mainText><stats><attention>60</attention> 공격력<br><attention>15</attention> 스킬 "
     "가속</stats><br><br>"
     "<passive>영원한 초승달</passive>: 두 번 맞히면 <physicalDamage>추가 물리 피해</physicalDamage>를 "
     "입히고 "
     "<shield>보호막</shield>을 얻습니다.</mainText>"},
    {3053, "스테락의 도전", 3200,
     "<mainText><stats><attention>400</attention> 체력</stats><br><br><passive>흡수</passive>: 기본 공격력의 "
     "일부만큼 "
     "추가 공격력을 얻습니다.<br><passive>생명선</passive>: 체력이 낮아지면 큰 <shield>보호막</shield>을 "
     "얻습니다.</mainText>"},
    {6333, "죽음의 무도", 3300,
     "<mainText><stats><attention>55</attention> 공격력<br><attention>45</attention> "
     "방어력<br><attention>15</attention> "
     "스킬 가속</stats><br><br><passive>무시</passive>: 받은 피해의 일부를 나중에 나눠서 "
     "받습니다.</mainText>"},
    {3047, "판금 장화", 1200,
     "<mainText><stats><attention>25</attention> 방어력<br><attention>45</attention> 이동 "
     "속도</stats><br><br>"
     "기본 공격으로 받는 피해가 <keywordMajor>10%</keywordMajor> 줄어듭니다.</mainText>"},
    {3068, "태양불꽃 방패", 2700,
     "<mainText><stats><attention>350</attention> 체력<br><attention>50</attention> 방어력</stats><br><br>"
     "<passive>제물</passive>: 주변 적에게 매초 <magicDamage>마법 피해</magicDamage>를 입힙니다.</mainText>"},
    {3075, "가시갑옷", 2450,
     "<mainText><stats><attention>150</attention> 체력<br><attention>75</attention> 방어력</stats><br><br>"
     "<passive>가시</passive>: 기본 공격을 받으면 공격한 적에게 <magicDamage>마법 피해</magicDamage>를 "
     "돌려주고 "
     "<status>고통스러운 상처</status>를 입힙니다.</mainText>"},
    {3143, "란두인의 예언", 2700,
     "<mainText><stats><attention>350</attention> 체력<br><attention>75</attention> 방어력</stats><br><br>"
     "치명타로 받는 피해가 <keywordMajor>30%</keywordMajor> 줄어듭니다.</mainText>"},
    {6617, "월석 재생기", 2200,
     "<mainText><stats><attention>25</attention> 주문력<br><attention>20</attention> 스킬 "
     "가속<br><attention>125%</attention> "
     "기본 마나 재생</stats><br><br><passive>별빛 은총</passive>: 아군을 치유하거나 보호하면 가장 다친 "
     "아군도 "
     "<healing>회복</healing>시킵니다.</mainText>"},
    {6616, "흐르는 물의 지팡이", 2250,
     "<mainText><stats><attention>35</attention> 주문력<br><attention>125%</attention> 기본 마나 "
     "재생</stats><br><br><passive>급류</passive>: 아군을 치유하거나 보호하면 둘 다 주문력과 "
     "<speed>이동 속도</speed>를 얻습니다.</mainText>"},
    {3107, "구원", 2300,
     "<mainText><stats><attention>200</attention> 체력<br><attention>15</attention> 스킬 가속</stats><br><br>"
     "<active>개입</active>: 지정한 곳에 빛을 내려 아군을 <healing>치유</healing>하고 적에게 "
     "<trueDamage>고정 "
     "피해</trueDamage>를 입힙니다.</mainText>"},
    {4645, "그림자불꽃", 3200,
     "<mainText><stats><attention>110</attention> 주문력<br><attention>15</attention> 마법 "
     "관통력</stats><br><br>"
     "<passive>잿불꽃</passive>: 체력이 낮은 적에게 주는 마법 피해가 치명타가 됩니다.</mainText>"},
    {6653, "리안드리의 고통", 3000,
     "<mainText><stats><attention>70</attention> 주문력<br><attention>300</attention> 체력</stats><br><br>"
     "<passive>고통</passive>: 스킬 피해가 적을 불태워 최대 체력에 비례한 <magicDamage>마법 "
     "피해</magicDamage>를 입힙니다.</mainText>"},
    {3157, "존야의 모래시계", 3250,
     "<mainText><stats><attention>105</attention> 주문력<br><attention>50</attention> 방어력</stats><br><br>"
     "<active>시간 정지</active>: 2.5초 동안 <status>경직</status>되어 모든 피해를 받지 "
     "않습니다.</mainText>"},
    {3071, "칠흑의 양날 도끼", 3000,
     "<mainText><stats><attention>40</attention> 공격력<br><attention>400</attention> "
     "체력<br><attention>20</attention> "
     "스킬 가속</stats><br><br><passive>분쇄</passive>: 물리 피해를 입힐 때마다 적의 방어력을 "
     "깎습니다.</mainText>"},
    {3078, "삼위일체", 3333,
     "<mainText><stats><attention>36</attention> 공격력<br><attention>30%</attention> 공격 "
     "속도<br><attention>333</attention> "
     "체력</stats><br><br><passive>주문검</passive>: 스킬을 쓴 뒤 다음 기본 공격이 <physicalDamage>추가 물리 "
     "피해</physicalDamage>를 입힙니다.</mainText>"},
    {3124, "구인수의 격노검", 3000,
     "<mainText><stats><attention>30</attention> 주문력<br><attention>25%</attention> 공격 "
     "속도</stats><br><br>"
     "<passive>격노</passive>: 기본 공격마다 <magicDamage>적중 시 피해</magicDamage>를 입히고 공격 속도가 "
     "쌓입니다.</mainText>"},
    {3153, "몰락한 왕의 검", 3200,
     "<mainText><stats><attention>40</attention> 공격력<br><attention>25%</attention> 공격 "
     "속도<br><attention>10%</attention> "
     "생명력 흡수</stats><br><br><passive>안개 칼날</passive>: 기본 공격이 적의 현재 체력에 비례한 "
     "<physicalDamage>물리 피해</physicalDamage>를 입힙니다.</mainText>"},
    {3072, "피바라기", 3400,
     "<mainText><stats><attention>80</attention> 공격력<br><attention>15%</attention> 생명력 "
     "흡수</stats><br><br>"
     "<passive>이코르</passive>: 체력이 가득 차도 흡혈로 <shield>보호막</shield>을 얻습니다.</mainText>"},
    {3036, "도미닉 경의 인사", 3100,
     "<mainText><stats><attention>35</attention> 공격력<br><attention>25%</attention> 치명타 "
     "확률<br><attention>35%</attention> "
     "방어구 관통력</stats></mainText>"},
    {3046, "유령 무희", 2650,
     "<mainText><stats><attention>60%</attention> 공격 속도<br><attention>25%</attention> 치명타 "
     "확률</stats><br><br>"
     "<passive>유령 왈츠</passive>: 기본 공격을 하면 유닛과 부딪히지 않고 <speed>이동 속도</speed>가 "
     "오릅니다.</mainText>"},
    {3085, "루난의 허리케인", 2650,
     "<mainText><stats><attention>40%</attention> 공격 속도<br><attention>25%</attention> 치명타 "
     "확률</stats><br><br>"
     "<passive>바람의 분노</passive>: 기본 공격이 주변 적 둘에게 <physicalDamage>볼트</physicalDamage>를 "
     "날립니다.</mainText>"},
    {6676, "징수의 총", 3200,
     "<mainText><stats><attention>50</attention> 공격력<br><attention>25%</attention> 치명타 "
     "확률<br><attention>10</attention> "
     "물리 관통력</stats><br><br><passive>죽음과 세금</passive>: 체력이 5% 아래로 떨어진 적을 바로 "
     "<keywordMajor>처형</keywordMajor>합니다.</mainText>"},
    {3110, "얼어붙은 심장", 2500,
     "<mainText><stats><attention>65</attention> 방어력<br><attention>400</attention> "
     "마나<br><attention>20</attention> "
     "스킬 가속</stats><br><br><passive>겨울의 손길</passive>: 주변 적의 <status>공격 속도를 "
     "낮춥니다</status>.</mainText>"},
    {3065, "정령의 형상", 2700,
     "<mainText><stats><attention>400</attention> 체력<br><attention>50</attention> 마법 "
     "저항력<br><attention>10</attention> "
     "스킬 가속</stats><br><br><passive>끝없는 활력</passive>: 받는 <healing>치유와 보호막</healing> 효과가 "
     "25% 늘어납니다.</mainText>"},
    {3742, "망자의 갑옷", 2900,
     "<mainText><stats><attention>300</attention> 체력<br><attention>45</attention> 방어력</stats><br><br>"
     "<passive>난파선</passive>: 움직이면 <speed>이동 속도</speed>가 쌓이고, 다음 기본 공격이 "
     "<physicalDamage>추가 피해</physicalDamage>를 입힙니다.</mainText>"},
    {4401, "자연의 힘", 2800,
     "<mainText><stats><attention>400</attention> 체력<br><attention>55</attention> 마법 "
     "저항력</stats><br><br>"
     "<passive>흡수</passive>: 마법 피해를 받으면 마법 저항력과 <speed>이동 속도</speed>가 "
     "오릅니다.</mainText>"},
    {3083, "워모그의 갑옷", 3100,
     "<mainText><stats><attention>1000</attention> 체력<br><attention>100%</attention> 기본 체력 "
     "재생</stats><br><br>"
     "<passive>워모그의 심장</passive>: 피해를 받지 않으면 체력이 빠르게 "
     "<healing>회복</healing>됩니다.</mainText>"},
    {8020, "심연의 가면", 2650,
     "<mainText><stats><attention>350</attention> 체력<br><attention>45</attention> 마법 "
     "저항력</stats><br><br>"
     "<passive>파멸</passive>: 주변 적 챔피언의 마법 저항력을 낮춥니다.</mainText>"},
    {3165, "모렐로노미콘", 2850,
     "<mainText><stats><attention>75</attention> 주문력<br><attention>350</attention> 체력</stats><br><br>"
     "<passive>고통스러운 상처</passive>: 마법 피해를 입은 적의 치유 효과가 줄어듭니다.</mainText>"},
    {3116, "라일라이의 수정홀", 2600,
     "<mainText><stats><attention>65</attention> 주문력<br><attention>400</attention> 체력</stats><br><br>"
     "<passive>서리</passive>: 스킬 피해가 적을 <status>둔화</status>시킵니다.</mainText>"},
    {3102, "밴시의 장막", 3000,
     "<mainText><stats><attention>105</attention> 주문력<br><attention>40</attention> 마법 "
     "저항력</stats><br><br>"
     "<passive>무효화</passive>: 적의 스킬 하나를 막는 <shield>주문 보호막</shield>을 얻습니다.</mainText>"},
    {3003, "대천사의 지팡이", 2900,
     "<mainText><stats><attention>70</attention> 주문력<br><attention>600</attention> "
     "마나<br><attention>25</attention> "
     "스킬 가속</stats><br><br><passive>경외</passive>: 최대 마나의 일부만큼 주문력을 얻습니다.</mainText>"},
    {3100, "리치베인", 2900,
     "<mainText><stats><attention>100</attention> 주문력<br><attention>8%</attention> 이동 "
     "속도</stats><br><br>"
     "<passive>주문검</passive>: 스킬을 쓴 뒤 다음 기본 공격이 <magicDamage>추가 마법 피해</magicDamage>를 "
     "입힙니다.</mainText>"},
    {3115, "내셔의 이빨", 2900,
     "<mainText><stats><attention>80</attention> 주문력<br><attention>50%</attention> 공격 "
     "속도</stats><br><br>"
     "<passive>이케시아의 손길</passive>: 기본 공격이 <magicDamage>추가 마법 피해</magicDamage>를 "
     "입힙니다.</mainText>"},
    {3026, "수호 천사", 3200,
     "<mainText><stats><attention>55</attention> 공격력<br><attention>45</attention> 방어력</stats><br><br>"
     "<passive>구원의 은총</passive>: 치명적인 피해를 입으면 잠시 뒤 "
     "<healing>되살아납니다</healing>.</mainText>"},
    {3156, "맬모셔스의 아귀", 2800,
     "<mainText><stats><attention>60</attention> 공격력<br><attention>40</attention> 마법 "
     "저항력<br><attention>15</attention> "
     "스킬 가속</stats><br><br><passive>생명선</passive>: 마법 피해로 체력이 낮아지면 <shield>마법 "
     "보호막</shield>을 얻습니다.</mainText>"},
    {3139, "헤르메스의 시미터", 3200,
     "<mainText><stats><attention>50</attention> 공격력<br><attention>35</attention> 마법 "
     "저항력</stats><br><br>"
     "<active>정화</active>: 모든 <status>군중 제어</status> 효과를 풀고 <speed>이동 속도</speed>가 "
     "오릅니다.</mainText>"},
    {3748, "거대한 히드라", 3300,
     "<mainText><stats><attention>40</attention> 공격력<br><attention>600</attention> 체력</stats><br><br>"
     "<passive>분쇄</passive>: 기본 공격이 최대 체력에 비례한 <physicalDamage>추가 피해</physicalDamage>를 "
     "주변에 "
     "퍼뜨립니다.</mainText>"},
    {3091, "마법사의 최후", 2800,
     "<mainText><stats><attention>50%</attention> 공격 속도<br><attention>45</attention> 마법 "
     "저항력</stats><br><br>"
     "<passive>싸움꾼</passive>: 기본 공격이 <magicDamage>추가 마법 피해</magicDamage>를 "
     "입힙니다.</mainText>"},
    {3508, "정수 약탈자", 2900,
     "<mainText><stats><attention>60</attention> 공격력<br><attention>25%</attention> 치명타 "
     "확률<br><attention>15</attention> "
     "스킬 가속</stats><br><br><passive>주문검</passive>: 스킬을 쓴 뒤 다음 공격이 마나를 되돌려 "
     "줍니다.</mainText>"},
    {3033, "필멸자의 운명", 3000,
     "<mainText><stats><attention>35</attention> 공격력<br><attention>25%</attention> 치명타 "
     "확률<br><attention>35%</attention> "
     "방어구 관통력</stats><br><br><passive>패혈증</passive>: 물리 피해를 입은 적에게 <status>고통스러운 "
     "상처</status>를 입힙니다.</mainText>"},
    {3190, "강철의 솔라리 펜던트", 2200,
     "<mainText><stats><attention>200</attention> 체력<br><attention>25</attention> "
     "방어력<br><attention>25</attention> "
     "마법 저항력</stats><br><br><active>헌신</active>: 주변 아군에게 <shield>보호막</shield>을 "
     "씌웁니다.</mainText>"},
    {3109, "기사의 맹세", 2300,
     "<mainText><stats><attention>400</attention> 체력<br><attention>10</attention> 스킬 가속</stats><br><br>"
     "<active>맹세</active>: 아군 하나를 지정해 그 아군이 받는 피해 일부를 대신 받습니다.</mainText>"},
    {3222, "미카엘의 축복", 2300,
     "<mainText><stats><attention>250</attention> 체력<br><attention>15</attention> 스킬 가속</stats><br><br>"
     "<active>정화</active>: 아군의 <status>군중 제어</status> 효과를 풀고 "
     "<healing>치유</healing>합니다.</mainText>"},
    {3504, "불타는 향로", 2200,
     "<mainText><stats><attention>45</attention> 주문력<br><attention>125%</attention> 기본 마나 "
     "재생</stats><br><br><passive>성화</passive>: 아군을 치유하거나 보호하면 그 아군의 공격 속도가 오르고 "
     "<magicDamage>적중 시 피해</magicDamage>가 붙습니다.</mainText>"},
    {3111, "헤르메스의 발걸음", 1250,
     "<mainText><stats><attention>20</attention> 마법 저항력<br><attention>45</attention> 이동 "
     "속도<br><attention>30%</attention> "
     "강인함</stats></mainText>"},
    {3009, "신속의 장화", 1000,
     "<mainText><stats><attention>55</attention> 이동 속도</stats><br><br>둔화 효과가 "
     "<keywordMajor>25%</keywordMajor> 줄어듭니다.</mainText>"},
    {2140, "분노의 영약", 500,
     "<mainText><active>사용</active>: 3분 동안 공격력이 오르고 챔피언에게 준 물리 피해의 일부만큼 "
     "<healing>회복</healing>합니다.</mainText>"},
    {2139, "마법의 영약", 500,
     "<mainText><active>사용</active>: 3분 동안 주문력이 오르고 챔피언과 포탑에 <trueDamage>추가 고정 "
     "피해</trueDamage>를 입힙니다.</mainText>"},
    {2138, "강철의 영약", 500,
     "<mainText><active>사용</active>: 3분 동안 체력과 <status>강인함</status>이 오르고 크기가 "
     "커집니다.</mainText>"},
    {2003, "체력 물약", 50,
     "<mainText><active>사용</active>: 15초 동안 체력을 <healing>120</healing> 회복합니다.</mainText>"},
    {2052, "포로 간식", 0,
     "<mainText><active>사용</active>: 근처 포로에게 간식을 던져 줍니다. 포로가 아주 좋아합니다.</mainText>"},
};

// How well an augment suits the champion's role, with a steady touch of the champion's own taste.
double affinity(const Champion& champion, const Augment& augment) {
    double fit = augment.roles.empty() ? 1.0 : 0.35;
    for (Role role : augment.roles)
        if (role == champion.role)
            fit = 2.2;
    double taste =
        static_cast<double>(mix64(text_hash(champion.key) ^ static_cast<std::uint64_t>(augment.id)) >> 11) /
        9007199254740992.0;
    return augment.base * fit * (0.6 + 0.8 * taste);
}

constexpr std::size_t AUGMENTS_PER_CHAMPION = 18;

int tier_of_rank(std::size_t rank) {
    if (rank < 2)
        return 1;
    if (rank < 5)
        return 2;
    if (rank < 9)
        return 3;
    if (rank < 13)
        return 4;
    return 5;
}

// ---- description markup ----

struct Run {
    std::string text;
    bool strong;
};
using Line = std::vector<Run>;

const char* EMPHASIS[] = {
    "keywordmajor", "spellname", "magicdamage", "physicaldamage", "truedamage", "crit", "healing", "shield",
    "attention",    "status",    "speed",       "lifesteal",      "onhit",      "gold", "b",       "strong"};

bool is_emphasis(const std::string& name) {
    return std::any_of(std::begin(EMPHASIS), std::end(EMPHASIS), [&](const char* e) { return name == e; });
}

std::string replace_entities(std::string text) {
    static const std::pair<const char*, const char*> ENTITIES[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (auto [entity, value] : ENTITIES)
                if (text.compare(i, std::strlen(entity), entity) == 0) {
                    out += value;
                    i += std::strlen(entity);
                    replaced = true;
                    break;
                }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

std::string collapse_space(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = true;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    if (space)
        out += ' ';
    return out;
}

std::vector<Line> markup_lines(std::string_view desc) {
    static const std::regex TAG(R"(<(/?)([A-Za-z][\w-]*)\b([^<>]*?)(/?)>)");
    std::vector<Line> lines(1);
    int depth = 0;
    auto add = [&](const std::string& text) {
        Line& line = lines.back();
        bool strong = depth > 0;
        if (!line.empty() && line.back().strong == strong)
            line.back().text += text;
        else
            line.push_back(Run{text, strong});
    };
    auto add_text = [&](std::string piece) {
        piece = collapse_space(replace_entities(std::move(piece)));
        if (!piece.empty())
            add(piece);
    };
    std::string text(desc);
    auto begin = std::sregex_iterator(text.begin(), text.end(), TAG);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        add_text(text.substr(last, static_cast<std::size_t>(match.position()) - last));
        last = static_cast<std::size_t>(match.position() + match.length());
        bool closing = match[1].length() > 0;
        bool self_closing = match[4].length() > 0;
        std::string name = lower_ascii(match[2].str());
        if (name == "br") {
            lines.emplace_back();
        } else if (name == "li" && !closing) {
            lines.emplace_back();
            add("• ");
        } else if (is_emphasis(name)) {
            if (closing)
                depth = std::max(0, depth - 1);
            else if (!self_closing)
                ++depth;
        }
    }
    add_text(text.substr(last));

    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<Line> tidy_lines;
    for (auto& line : lines) {
        if (!line.empty()) {
            std::string& first = line.front().text;
            first.erase(0, std::find_if_not(first.begin(), first.end(), is_blank) - first.begin());
            std::string& end = line.back().text;
            while (!end.empty() && is_blank(end.back()))
                end.pop_back();
        }
        line.erase(std::remove_if(line.begin(), line.end(), [](const Run& r) { return r.text.empty(); }),
                   line.end());
        if (!line.empty())
            tidy_lines.push_back(line);
        else if (!tidy_lines.empty() && !tidy_lines.back().empty())
            tidy_lines.push_back(Line{});
    }
    while (!tidy_lines.empty() && tidy_lines.back().empty())
        tidy_lines.pop_back();
    return tidy_lines;
}

} // namespace

const std::vector<Augment>& augments() {
    return AUGMENTS;
}

std::vector<RankedAugment> augments_for(const Champion& champion) {
    std::vector<std::pair<double, const Augment*>> scored;
    for (const auto& augment : AUGMENTS)
        scored.emplace_back(affinity(champion, augment), &augment);
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->id < b.second->id;
    });
    std::vector<RankedAugment> ranked;
    double top = scored.front().first;
    for (std::size_t rank = 0; rank < scored.size() && rank < AUGMENTS_PER_CHAMPION; ++rank) {
        double popular = std::round((1 + 17 * scored[rank].first / top) * 10) / 10;
        ranked.push_back(RankedAugment{scored[rank].second, tier_of_rank(rank), popular});
    }
    return ranked;
}

int overall_tier(const Augment& augment) {
    if (augment.base >= 4)
        return 1;
    if (augment.base >= 3.5)
        return 2;
    if (augment.base >= 3)
        return 3;
    if (augment.base >= 2.5)
        return 4;
    return 5;
}

const std::vector<Item>& items() {
    return ITEMS;
}

std::string markup_plain(std::string_view desc) {
    std::string out;
    bool first = true;
    for (const auto& line : markup_lines(desc)) {
        if (!first)
            out += '\n';
        first = false;
        std::string joined;
        for (const auto& run : line)
            joined += run.text;
        std::string single_spaced;
        for (char c : joined)
            if (!(c == ' ' && !single_spaced.empty() && single_spaced.back() == ' '))
                single_spaced += c;
        out += single_spaced;
    }
    return out;
}

} // namespace neugeut::service::functions
