import { describe, expect, it } from 'vitest';
import { descriptionLines, plainText, type DescriptionLine } from './markup';

const plain = (text: string) => ({ text, strong: false });
const bold = (text: string) => ({ text, strong: true });

describe('description markup to lines', () => {
  it.each<{ what: string; markup: string; lines: DescriptionLine[] }>([
    {
      what: 'emphasis tags, whatever their letter case',
      markup: '<mainText>적에게 <magicDamage>마법 피해</magicDamage>를 입히고 <STATUS>기절</STATUS>시킵니다.</mainText>',
      lines: [[plain('적에게 '), bold('마법 피해'), plain('를 입히고 '), bold('기절'), plain('시킵니다.')]],
    },
    {
      what: 'list items, one bulleted line each',
      markup: '효과:<li>공격력 +10</li><li><b>치명타</b> 확률</li>',
      lines: [[plain('효과:')], [plain('• 공격력 +10')], [plain('• '), bold('치명타'), plain(' 확률')]],
    },
    {
      what: 'an unknown tag dropped with its text kept',
      markup: '<font color="#ff0000">빨간</font> 글씨',
      lines: [[plain('빨간 글씨')]],
    },
    {
      what: 'the six entities, &nbsp; as a space, and no others',
      markup: 'a&nbsp;b &amp; &lt;c&gt; &quot;d&quot; &#39;e&#39; &copy;',
      lines: [[plain('a b & <c> "d" \'e\' &copy;')]],
    },
    {
      what: 'a run of br tags giving one gap, and no gap at either end',
      markup: '<br>첫 줄<br><br/><BR />둘째 줄<br>',
      lines: [[plain('첫 줄')], [], [plain('둘째 줄')]],
    },
    {
      what: 'white space collapsed and trimmed at the line ends',
      markup: '  여러   칸\n\t띄어쓰기  <br>  다음 ',
      lines: [[plain('여러 칸 띄어쓰기')], [plain('다음')]],
    },
    {
      what: 'a self-closing emphasis tag and a stray closing tag change nothing',
      markup: '<b/>보통 </b>글자',
      lines: [[plain('보통 글자')]],
    },
    {
      what: 'nested emphasis',
      markup: '<b>굵게 <status>더</status> 굵게</b> 끝',
      lines: [[bold('굵게 더 굵게'), plain(' 끝')]],
    },
    { what: 'an angle bracket that is no tag', markup: '3 < 5 그리고 <1>', lines: [[plain('3 < 5 그리고 <1>')]] },
    { what: 'nothing', markup: '', lines: [] },
  ])('$what', ({ markup, lines }) => {
    expect(descriptionLines(markup)).toEqual(lines);
  });

  it('gives plain text with one line per paragraph and an empty line for a gap', () => {
    expect(plainText('<b>치명타</b>  확률이<br><br>올라요<li>하나</li>')).toBe('치명타 확률이\n\n올라요\n• 하나');
  });
});
