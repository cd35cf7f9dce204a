// The mascot 느긋이: which pictures exist, where each face sits, and the geometry of the round avatar.

import faces from '../../assets/mascot/faces.json';

export type MascotMode = 'casual' | 'serious';

/** A look as the screens carry it: a mode and an expression, possibly not one the pictures have. */
export interface MascotLook {
  mode: MascotMode;
  expression: string;
}

export const MASCOT_EXPRESSIONS = {
  casual: ['default', 'suspicious', 'refuse', 'doomed', 'praise', 'nagging', 'sleeping'],
  serious: ['default', 'praise', 'worried'],
} as const satisfies Record<MascotMode, readonly string[]>;

export const MODE_LABELS: Record<MascotMode, string> = { casual: '백수 모드', serious: '진지 모드' };

/** Where the face sits in a picture, as fractions of its width and height from the top left. */
export interface FaceCentre {
  x: number;
  y: number;
}

/**
 * The centre of the face in each picture. One table serves both the picture generator, which draws
 * each pose around it, and the screens, which cut the round avatar around it; its names are the
 * pictures there are.
 */
export const FACE_CENTRES: Readonly<Record<keyof typeof faces, FaceCentre>> = faces;

export type PictureName = keyof typeof FACE_CENTRES;

export const PICTURE_NAMES = Object.keys(FACE_CENTRES) as PictureName[];

export const MISSING_PICTURE = '느긋이 이미지가 없어요: ';

// The pictures are bundled assets; a name that has no file here simply has no entry.
const files = import.meta.glob<string>('../../assets/mascot/*.webp', {
  eager: true,
  query: '?url',
  import: 'default',
});
const pictureUrls = new Map<string, string>(
  Object.entries(files).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1, -'.webp'.length), url]),
);

/** The picture a look stands for: mode and expression joined by "_". */
export function pictureNameOf(look: MascotLook): string {
  return `${look.mode}_${look.expression}`;
}

function isPictureName(name: string): name is PictureName {
  return Object.hasOwn(FACE_CENTRES, name);
}

export interface Picture {
  name: PictureName;
  url: string;
  centre: FaceCentre;
}

/** The named picture, or an error naming the file that does not exist. */
export function pictureFor(name: string): Picture {
  const url = pictureUrls.get(name);
  if (url === undefined || !isPictureName(name)) throw new Error(`${MISSING_PICTURE}${name}.webp`);
  return { name, url, centre: FACE_CENTRES[name] };
}

export interface AvatarBox {
  left: number;
  top: number;
  side: number;
}

/**
 * Where the picture goes inside a round avatar of the given diameter: scaled to three times the
 * diameter and shifted so that the face centre falls on the circle's centre.
 */
export function avatarBox(centre: FaceCentre, size: number): AvatarBox {
  const side = 3 * size;
  return { left: size / 2 - centre.x * side, top: size / 2 - centre.y * side, side };
}
