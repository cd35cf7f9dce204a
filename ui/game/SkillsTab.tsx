import { ErrorLine } from '../foundation/Field';
import { Card } from '../foundation/frames';
import type { ChampionEntry } from './champions';
import { Description, SourceLine } from './Description';
import type { GameCalls } from './gameData';
import { buildRowText, cooldownText, type ChampionBuild } from './skills';
import { useTaggedLoad } from './useTaggedLoad';

export interface SkillsTabProps {
  champion: ChampionEntry;
  calls: GameCalls;
}

/** The chosen champion's passive and spells with their cooldowns, and the build most players take. */
export function SkillsTab({ champion, calls }: SkillsTabProps) {
  const { data: answer, error } = useTaggedLoad(champion.id, calls.champion);

  if (error !== null) {
    return (
      <div className="game__section">
        <ErrorLine>{error}</ErrorLine>
      </div>
    );
  }
  if (answer === null) {
    return (
      <div className="game__section">
        <p className="game__note">{champion.name} 스킬 받는 중…</p>
      </div>
    );
  }
  const { passive, spells, build } = answer.data;
  return (
    <div className="game__section">
      <Card className="game__aug">
        <div className="game__aug-head">
          <span className="game__spell">
            <span className="game__key">패시브</span>
            <strong>{passive.name}</strong>
          </span>
        </div>
        <Description markup={passive.desc} />
      </Card>
      {spells.map((spell, index) => {
        const cooldown = cooldownText(spell.cooldown);
        return (
          <Card key={`${spell.key}-${index}`} className="game__aug">
            <div className="game__aug-head">
              <span className="game__spell">
                <span className="game__key">{spell.key}</span>
                <strong>{spell.name}</strong>
              </span>
              {cooldown !== null ? <span className="game__cd">{cooldown}</span> : null}
            </div>
            <Description markup={spell.desc} />
          </Card>
        );
      })}
      {build !== null ? <BuildCard build={build} sample={answer.stamp?.samples.includes('build') ?? false} /> : null}
      <SourceLine stamp={answer.stamp} />
    </div>
  );
}

/** The usual build; it names OP.GG only when the build is OP.GG's and not the bundled sample. */
function BuildCard({ build, sample }: { build: ChampionBuild; sample: boolean }) {
  return (
    <Card className="game__aug">
      <div className="game__aug-head">
        <strong>{sample ? '칼바람 빌드 (샘플 데이터)' : '칼바람 빌드 (OP.GG 많이 쓰는 것)'}</strong>
      </div>
      <dl className="game__build selectable">
        <dt>핵심 아이템</dt>
        <dd>{buildRowText(build.coreItems, ' → ')}</dd>
        <dt>신발</dt>
        <dd>{buildRowText(build.boots, ', ')}</dd>
        <dt>룬</dt>
        <dd>{buildRowText([...build.runes.primary, ...build.runes.secondary], ', ')}</dd>
      </dl>
    </Card>
  );
}
