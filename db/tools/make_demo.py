#!/usr/bin/env python3
"""Writes db/coletas_demo.sql, db/coletas_demo_live.sql and db/quorvel_demo.sql.

The demo is a milk-collection day-to-day of a dairy near Patos de Minas (MG):
routes, producers with positions, loads in every state, collections with every
flag variant, devices, tracking points and users; the ERP side holds the
company, its users and the loads already confirmed.

Every date is written relative to CURRENT_DATE / CURRENT_TIMESTAMP, so a
database created today looks current. The output is deterministic (fixed
seed): run `python3 db/tools/make_demo.py` after changing this file and commit
the generated scripts with it.
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DB = os.path.dirname(HERE)
rng = random.Random(20261212)

DAIRY = (-18.6045, -46.5152)          # Laticínios Serra da Canastra, Patos de Minas
DAYS = 11                              # days of history, today included

# ---------------------------------------------------------------- helpers

def q(text):
    """SQL string literal (or NULL)."""
    if text is None:
        return "NULL"
    return "'" + str(text).replace("'", "''") + "'"


def num(v, digits=6):
    if v is None:
        return "NULL"
    if isinstance(v, int):
        return str(v)
    s = f"{v:.{digits}f}".rstrip("0").rstrip(".")
    return s if s not in ("", "-0") else "0"


class T:
    """A moment: kind 'D' = minutes from today's midnight (negative = past days);
    kind 'N' = minutes from now (negative = past)."""

    def __init__(self, kind, minutes):
        self.kind, self.m = kind, minutes

    def __add__(self, minutes):
        return T(self.kind, self.m + minutes)

    def __sub__(self, other):
        assert self.kind == other.kind
        return self.m - other.m

    def sql(self):
        if self.kind == "N":
            secs = int(round(-self.m * 60))
            return f"DATEADD(-{secs} SECOND TO CURRENT_TIMESTAMP)"
        day = math.floor(self.m / 1440)
        secs = int(round((self.m - day * 1440) * 60))
        if secs >= 86400:
            day, secs = day + 1, secs - 86400
        hh, mm, ss = secs // 3600, secs // 60 % 60, secs % 60
        base = "CURRENT_DATE" if day == 0 else f"CURRENT_DATE - {-day}"
        return f"{base} + TIME '{hh:02d}:{mm:02d}:{ss:02d}'"

    def date_sql(self):
        if self.kind == "N":
            return f"CAST({self.sql()} AS DATE)"
        day = math.floor(self.m / 1440)
        return "CURRENT_DATE" if day == 0 else f"CURRENT_DATE - {-day}"

    def hhmm(self):
        m = self.m % 1440 if self.kind == "D" else (self.m + 10000 * 1440) % 1440
        return f"{int(m) // 60:02d}:{int(m) % 60:02d}"


def day_at(d, hh, mm):
    return T("D", -d * 1440 + hh * 60 + mm)


def dist_m(a, b):
    r = 6371000.0
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * r * math.asin(math.sqrt(h))


def along(poly, t):
    """Point at fraction t of a polyline."""
    seg = [dist_m(poly[i], poly[i + 1]) for i in range(len(poly) - 1)]
    goal, acc = t * sum(seg), 0.0
    for i, s in enumerate(seg):
        if acc + s >= goal:
            f = (goal - acc) / s if s else 0
            return (poly[i][0] + f * (poly[i + 1][0] - poly[i][0]), poly[i][1] + f * (poly[i + 1][1] - poly[i][1]))
        acc += s
    return poly[-1]


def codifica_senha(text):
    """The ERP's password transform: reverse, then odd positions code-1, even code+1."""
    out = []
    for i, ch in enumerate(reversed(text)):
        c = ord(ch)
        out.append(chr((c - 1) % 65536 if i % 2 == 0 else (c + 1) % 65536))
    return "".join(out)


def cnpj(base12):
    digits = [int(c) for c in base12]
    for weights in ([5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2], [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]):
        s = sum(d * w for d, w in zip(digits, weights)) % 11
        digits.append(0 if s < 2 else 11 - s)
    s = "".join(map(str, digits))
    return f"{s[:2]}.{s[2:5]}.{s[5:8]}/{s[8:12]}-{s[12:]}"

# ---------------------------------------------------------------- the world

ROUTES = {
    1: ("ROTA 01 - LAGOA FORMOSA", [DAIRY, (-18.680, -46.470), (-18.778, -46.408), (-18.835, -46.372)]),
    2: ("ROTA 02 - CARMO DO PARANAÍBA", [DAIRY, (-18.745, -46.430), (-18.900, -46.352), (-18.991, -46.316)]),
    3: ("ROTA 03 - PRESIDENTE OLEGÁRIO", [DAIRY, (-18.505, -46.462), (-18.418, -46.418), (-18.352, -46.395)]),
    4: ("ROTA 04 - GUIMARÂNIA / CRUZEIRO DA FORTALEZA", [DAIRY, (-18.700, -46.650), (-18.845, -46.790), (-18.940, -46.672)]),
}
MISSING_ROUTE = 7   # used by one load, no ROTAS row

NAMES = [
    "José Antônio da Silva", "Maria das Graças Oliveira", "João Batista Ferreira", "Geraldo Magela Souza",
    "Antônio Carlos Rezende", "Sebastião Pereira Borges", "Ana Lúcia Caixeta", "Luiz Fernando Andrade",
    "Fazenda Boa Esperança Ltda", "Raimundo Nonato de Deus", "Francisco de Assis Lopes", "Vicente Ferreira Guimarães",
    "Sítio São Judas Tadeu", "Paulo Roberto Amâncio", "Terezinha de Jesus Maciel", "Joaquim Gonçalves Porto",
    "Benedito Alves Moreira", "Célio Aparecido Queiroz", "Conceição Ribeiro Campos", "Osvaldo Marques Brandão",
    "Agropecuária Vale do Paranaíba", "Edson Luís Caixeta", "Waldir Rodrigues Melo", "Júlio César Nogueira",
    "Marlene Aparecida Gomes", "Divino Pereira da Costa", "Hélio Antunes Rocha", "Aparecido Donizete Braga",
    "Fazenda Três Barras", "Nilton César Fonseca", "Irene Maria Vieira", "Orlando Cândido Teixeira",
    "José Maria Amorim", "Ronaldo Sérgio Peixoto", "Sônia Regina Lacerda", "Adão Vitorino dos Santos",
    "Condomínio Rural Capão Grande", "Eurípedes Barsanulfo Lima", "Rita de Cássia Menezes", "Valdemar Augusto Ribeiro",
    "Lázaro Tavares Moura", "Jair Messias Carvalho", "Marta Helena Arantes", "Walter Sebastião Dias",
    "Fazenda Santa Luzia", "Alcides Fernandes Pinto", "Cláudio Henrique Resende", "Neusa Batista Corrêa",
]
NO_POSITION = {1006, 1021, 1040}    # producers without a registered position
MISSING_PRODUCER = 1999             # collected once, no PRODUTORES row

producers = {}       # code -> dict
route_producers = {}
code = 1001
for r, (_, poly) in ROUTES.items():
    ts = sorted(rng.uniform(0.25, 1.0) for _ in range(12))
    route_producers[r] = []
    for t in ts:
        lat, lon = along(poly, t)
        lat += rng.uniform(-0.012, 0.012)
        lon += rng.uniform(-0.012, 0.012)
        name = NAMES[code - 1001]
        other = f"CCPR-{rng.randint(10000, 99999)}" if rng.random() < 0.5 else (None if rng.random() < 0.5 else "")
        producers[code] = dict(code=code, name=name, pos=(lat, lon), other=other,
                               registered=(0.0, 0.0) if code in NO_POSITION else (round(lat, 6), round(lon, 6)))
        route_producers[r].append(code)
        code += 1

REASONS = {1: "Produtor ausente", 2: "Leite ácido (alizarol positivo)", 3: "Tanque do produtor vazio",
           4: "Estrada intransitável", 5: "Resfriador com defeito", 6: "Leite com antibiótico"}
MISSING_REASON = 9

DEVICES = [
    # id, name, released, routes, tanks, validate, percent, ignore route, driver, plate, hauler
    dict(id="356938035643809", name="CAMINHÃO 01 - LAGOA FORMOSA", rel="S", routes="1", tanks=2, val=1, pct=30, ign="N",
         user="CARLOS", plate="HMG4B21", hauler="CARLOS HENRIQUE ALVES"),
    dict(id="356938035643817", name="CAMINHÃO 02 - CARMO", rel="S", routes="2", tanks=3, val=1, pct=25, ign="N",
         user="WELLINGTON", plate="PXK8J14", hauler="WELLINGTON DIAS PORTO"),
    dict(id="356938035643825", name="CAMINHÃO 03 - OLEGÁRIO/GUIMARÂNIA", rel="S", routes="3,4", tanks=2, val=0, pct=0, ign="S",
         user="ROBERTO", plate="OQR3C57", hauler="ROBERTO CAIXETA"),
    dict(id="356938035643833", name="CAMINHÃO 04 - RESERVA", rel="S", routes="1,2,3,4,7", tanks=1, val=0, pct=0, ign="S",
         user="SEBASTIAO", plate="RTZ1A09", hauler="SEBASTIÃO BORGES"),
    dict(id="358240051111110", name="", rel="N", routes="", tanks=1, val=0, pct=0, ign="N",
         user=None, plate=None, hauler=None),
    dict(id="359876543210987", name="TABLET ANTIGO", rel="N", routes="1", tanks=None, val=None, pct=None, ign=None,
         user=None, plate=None, hauler=None),
]
DEV = {i + 1: d for i, d in enumerate(DEVICES)}

# ---------------------------------------------------------------- loads

loads = []          # dicts
tracking = []       # (device id, T, lat, lon)
next_load = 3518
next_colid = 88120
sample_no = 40211
odometer = {1: 187340, 2: 203118, 3: 96452, 4: 152007}


def plan():
    """(day, device, route, start, state, extras) in time order."""
    out = []
    for d in range(DAYS - 1, -1, -1):
        r34 = 3 if d % 2 == 0 else 4
        out.append((d, 1, 1, (5, 30)))
        out.append((d, 2, 2, (5, 45)))
        out.append((d, 3, r34, (6, 10)))
        if d == 2:
            out.append((d, 4, MISSING_ROUTE, (7, 5)))
        if d == 6:
            out.append((d, 4, 1, (6, 40)))
    return out


def state_of(d, dev, route):
    if d == 0 and dev in (1, 2):
        return "open"
    if d == 0:
        return "waiting"
    if d == 1:
        return "held" if dev == 2 else "waiting"
    if d == 2:
        return {1: "missing", 2: "waiting", 3: "empty", 4: "waiting"}[dev]
    if d == 3:
        return {1: "in_erp", 2: "returned", 3: "confirmed"}[dev]
    if d == 4:
        return "returned" if dev == 1 else "confirmed"
    return "confirmed"


for (d, dev, route, (hh, mm)) in plan():
    st = state_of(d, dev, route)
    device = DEV[dev]
    codes = list(route_producers[route if route in ROUTES else 1])
    if route == MISSING_ROUTE:
        codes = codes[3:9]
    if st == "empty":
        codes = codes[:3]
    else:
        codes = [c for c in codes if rng.random() > 0.12]   # some producers deliver every other day
    if d == 1 and dev == 1:
        codes.insert(4, MISSING_PRODUCER)

    if st == "open":
        # on the road right now: started some hours ago, collecting
        done = 7 if dev == 1 else 6
        codes = codes[:done]
        back = 150 if dev == 1 else 270
        start = T("N", -back - 5)
    elif d == 0:
        start = T("N", -390 + rng.randint(-8, 8))   # finished this morning, whatever the hour now
    else:
        start = day_at(d, hh, mm + rng.randint(-8, 8))

    colls = []
    t = start + rng.uniform(20, 35)
    seq = 0
    for i, c in enumerate(codes):
        seq += 1
        t = t + rng.uniform(7, 16)
        p = producers.get(c)
        pos = p["pos"] if p else along(ROUTES[1][1], 0.6)
        reg = p["registered"] if p else (0.0, 0.0)
        coll = dict(seq=seq, prod=c, t=t, pos=(pos[0] + rng.uniform(-0.0002, 0.0002), pos[1] + rng.uniform(-0.0002, 0.0002)),
                    reg=reg, canc="N", coletou="1", reason=None, acid="N", alz=None,
                    qty=float(rng.choice([rng.randint(60, 400), rng.randint(300, 1200), rng.randint(150, 700)])),
                    temp=round(rng.uniform(3.2, 6.8), 1), tank=rng.randint(1, device["tanks"] or 1))
        if rng.random() < 0.5:
            coll["qty"] += 0.5
        r = rng.random()
        if st == "empty":
            coll.update(coletou="0", reason=4, qty=0.0)
        elif r < 0.06:
            coll.update(coletou="0", reason=rng.choice(list(REASONS)), qty=0.0)
        elif r < 0.09:
            coll.update(acid="S", alz=rng.choice([68, 70]))
        elif r < 0.12:
            coll["pos"] = (0.0, 0.0)          # no GPS fix on the device
        if dev == 3 and coll["coletou"] == "1" and coll["alz"] is None:
            coll["alz"] = rng.choice([72, 74, 76, 78])
        colls.append(coll)
        if st != "empty" and rng.random() < 0.05 and coll["coletou"] == "1":
            # cancelled on the device and collected again at the same stop
            coll["canc"] = "S"
            seq += 1
            again = dict(coll, seq=seq, t=t + 2, canc="N", qty=coll["qty"] - rng.choice([0, 10, 25]))
            colls.append(again)
            t = t + 2

    # fixed variants, on loads that stay in the default list
    if d == 1 and dev == 1:
        colls[1].update(acid=None)            # alizarol not recorded (null)
        colls[2].update(acid="s")             # lower-case s: negative for the screens, not exported
        colls[5].update(coletou="0", reason=MISSING_REASON, qty=0.0, acid=None)   # reason without a row
    if d == 1 and dev == 3:
        colls[1].update(acid=" ")             # blank alizarol
        colls[3].update(acid="S", alz=66)
    if d == 0 and dev == 3:
        colls[0].update(canc="S")
        colls[2].update(coletou="0", reason=1, qty=0.0)
    if st == "empty":
        colls[1].update(reason=5)

    end = t + rng.uniform(25, 45)
    if st == "open":
        end = None

    # tracking: dairy -> producers -> dairy, one point every 3 minutes, last 7 days only
    path = [(start, DAIRY)] + [(c["t"], c["pos"] if c["pos"] != (0.0, 0.0) else producers.get(c["prod"], {"pos": DAIRY})["pos"]) for c in colls]
    if end is not None:
        path.append((end, DAIRY))
    dist = sum(dist_m(path[i][1], path[i + 1][1]) for i in range(len(path) - 1)) * 1.27
    if st == "open" and dev == 2:
        last_ping = T("N", -118)              # lost signal two hours ago
    elif st == "open":
        last_ping = T("N", -2)
    else:
        last_ping = None
    if d <= 6:
        stop = path[-1][0] if last_ping is None else last_ping
        tt = start
        k = 0
        while tt - stop <= 0:
            for i in range(len(path) - 1):
                if path[i + 1][0] - tt >= 0:
                    a, b = path[i], path[i + 1]
                    f = (tt - a[0]) / (b[0] - a[0]) if (b[0] - a[0]) else 0
                    break
            else:
                a = b = path[-1]
                f = 0
            lat = a[1][0] + f * (b[1][0] - a[1][0]) + rng.uniform(-0.0004, 0.0004)
            lon = a[1][1] + f * (b[1][1] - a[1][1]) + rng.uniform(-0.0004, 0.0004)
            if dev == 4 and d == 6 and k == 17:
                lat, lon = 0.0, 0.0            # a reading without GPS fix
            tracking.append((device["id"], tt, lat, lon))
            tt = tt + 3
            k += 1

    km0 = 0 if route == MISSING_ROUTE else odometer[dev]
    km1 = 0 if route == MISSING_ROUTE else km0 + int(round(dist / 1000))
    if route != MISSING_ROUTE:
        odometer[dev] = km1 + rng.randint(2, 15)

    for c in colls:
        next_colid += 1
        c["idorig"] = next_colid
        c["sent"] = c["t"] + (rng.uniform(0.5, 3) if rng.random() < 0.85 else rng.uniform(20, 90))
        if end is not None and c["sent"] - end > 0:
            c["sent"] = end + rng.uniform(1, 5)
        if dev == 2:
            c["nro"], c["amostra"] = 0, f"AM{rng.randint(10000000, 99999999)}"
        elif c["coletou"] == "1":
            sample_no += 1
            c["nro"], c["amostra"] = sample_no, ("" if rng.random() < 0.5 else None)
        else:
            c["nro"], c["amostra"] = 0, None

    valid = [c for c in colls if c["coletou"] == "1" and c["canc"] == "N"]
    total = sum(c["qty"] for c in valid)
    load = dict(code=next_load, d=d, dev=dev, route=route, st=st, start=start, end=end, colls=colls,
                total=total, n=len(colls), km0=km0, km1=km1, dist=round(dist, 2))
    if st == "missing":
        load["n"] = len(colls) + 2      # two collections still to arrive from the device
    next_load += 1
    loads.append(load)

# a device parked at the dairy with a fresh position (no load): yellow;
# the reserve truck's last position is from days ago: red;
# the old tablet's last reading had no GPS fix.
for k in range(6):
    tracking.append((DEV[3]["id"], T("N", -30 + k * 5), DAIRY[0] + rng.uniform(-0.0003, 0.0003), DAIRY[1] + rng.uniform(-0.0003, 0.0003)))
tracking.append((DEV[6]["id"], day_at(9, 14, 2), -18.5801, -46.5170))
tracking.append((DEV[6]["id"], day_at(9, 14, 5), 0.0, 0.0))

# ---------------------------------------------------------------- lab data

HOLDERS = [("ADMIN", "ESCRITORIO-01"), ("LAB", "LAB-PC02")]


def lab(load):
    end = load["end"]
    t0 = end + rng.uniform(15, 40)
    t1 = t0 + rng.uniform(15, 30)
    unloaded = round(load["total"] * (1 + rng.uniform(-0.006, 0.002)))
    user, pc = rng.choice(HOLDERS)
    return dict(h0=t0.hhmm(), h1=t1.hhmm(), t1=t1, gord=round(rng.uniform(3.25, 3.95), 2),
                acid=round(rng.uniform(14.0, 17.5), 1), dens=round(rng.uniform(1.0285, 1.0325), 4),
                seco=round(rng.uniform(8.45, 8.95), 2), temp=round(rng.uniform(3.5, 7.0), 1),
                crio=f"-0,{rng.randint(520, 545)}", alcool=float(rng.choice([72, 74, 76, 78])),
                unloaded=float(unloaded), user=user, pc=pc, confirm=t1 + rng.uniform(5, 25),
                obs=rng.choice([None, None, "Descarga sem ocorrências.", "Tanque 2 lavado antes da descarga.",
                                "Motorista relatou atraso por estrada com lama após a chuva.\nAmostras conferidas pelo laboratório."]))

# ---------------------------------------------------------------- collections database

out = []
w = out.append
w("/* Demo data of the collections database. Generated by db/tools/make_demo.py: edit that, not this. */")

w("")
w("INSERT INTO PARAMETROSESPECIAIS (PAR_CAMPO, PAR_VALOR) VALUES ('INTEGRAQUORVEL', 'S');")
w("INSERT INTO PARAMETROSESPECIAIS (PAR_CAMPO, PAR_VALOR) VALUES ('DATAINICIOCARGA_COLETA', 'N');")
w("INSERT INTO PARAMETROSESPECIAIS (PAR_CAMPO, PAR_VALOR) VALUES ('DATADESCARGACOLETA', 'N');")
w("")
for r, (desc, _) in ROUTES.items():
    w(f"INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES ({r}, {q(desc)});")
w("")
for mid, desc in REASONS.items():
    w(f"INSERT INTO MOTIVO_NAOCOLETA (MOT_ID, MOT_DESCRICAO) VALUES ({mid}, {q(desc)});")
w("")
for p in producers.values():
    w(f"INSERT INTO PRODUTORES (PRO_CLIFOR, CLI_RAZAO, ID_OUTROSISTEMA) VALUES ({p['code']}, {q(p['name'])}, {q(p['other'])});")
w("")
conn = {1: T("N", -2), 2: T("N", -121), 3: T("N", -4), 4: day_at(2, 13, 12), 5: day_at(30, 9, 41), 6: day_at(9, 14, 7)}
for i, dv in DEV.items():
    w("INSERT INTO DISPOSITIVOS (DIS_ID, DIS_DATAHORACONEXAO, DIS_LIBERADO, DIS_ROTAS, DIS_NOMEAMIGAVEL, DIS_NROTANQUES, "
      "DIS_VALIDAMEDIA, DIS_PERCENTUALDIFERENCA, DIS_IGNORAROTA) VALUES "
      f"({q(dv['id'])}, {conn[i].sql()}, {q(dv['rel'])}, {q(dv['routes'])}, {q(dv['name'])}, {num(dv['tanks'])}, "
      f"{num(dv['val'])}, {num(dv['pct'])}, {q(dv['ign'])});")
w("")
for name, pw, act, mst in [("ADMIN", "1234", 1, 1), ("LAB", "LEITE26", 1, 0), ("CARLOS", "1010", 1, 0),
                           ("WELLINGTON", "2020", 1, 0), ("ROBERTO", "3030", 0, 0), ("SUPERVISOR", "SUP2026", 1, 1),
                           ("ESTAGIARIO", "1111", 0, None)]:
    w(f"INSERT INTO USUARIOS (USU_NOME, USU_SENHA, USU_ATIVO, USU_MASTER) VALUES ({q(name)}, {q(pw)}, {act}, {num(mst)});")
w("")

for ld in loads:
    dv = DEV[ld["dev"]]
    st = ld["st"]
    fin = "N" if st == "open" else "S"
    trans = "S" if st == "confirmed" else "N"
    sent_at = (ld["colls"][-1]["sent"] if st == "open" else ld["end"] + rng.uniform(2, 12))
    cols = {
        "CAR_CODIGO": str(ld["code"]),
        "CAR_DATA": ld["start"].date_sql(),
        "CAR_ROTA": str(ld["route"]),
        "CAR_TOTALCARGA": num(ld["total"]),
        "CAR_NUMEROCOLETAS": str(ld["n"]),
        "CAR_DATAHORAINICIO": ld["start"].sql(),
        "CAR_DATAHORAFIM": ld["end"].sql() if ld["end"] else "NULL",
        "CAR_ID_APARELHO": q(dv["id"]),
        "CAR_IDORIGINAL": str(ld["code"] - 3000),
        "CAR_FINALIZADO": q(fin),
        "CAR_TRANSMITIDO": q(trans),
        "CAR_USUARIO": q(dv["user"]),
        "CAR_DATAHORATRANSMISSAO": sent_at.sql(),
        "CAR_ALGUEMMECHENDO": q("N"),
        "CAR_KMINICIAL": str(ld["km0"]),
        "CAR_KMFINAL": str(ld["km1"]) if ld["end"] else "0",
        "CAR_DISTANCIAPERCORRIDA": num(ld["dist"], 2),
    }
    if st in ("confirmed", "returned", "in_erp"):
        lb = lab(ld)
        ld["lab"] = lb
    if st == "in_erp":
        # the ERP took the load but the confirmation never reached this database
        cols.update({"CAR_USUARIOMECHENDO": q(lb["user"]), "CAR_COMPUTADORMECHENDO": q(lb["pc"]),
                     "CAR_DATAHORAMECHENDO": (lb["confirm"] + -6).sql()})
    if st in ("confirmed", "returned"):
        cols.update({
            "CAR_FILIAL": "1", "CAR_DESCARGAHORAINICIO": q(lb["h0"]), "CAR_DESCARGAHORAFIM": q(lb["h1"]),
            "CAR_GORDURA": num(lb["gord"]), "CAR_ACIDEZ": num(lb["acid"]), "CAR_DENSIDADE": num(lb["dens"]),
            "CAR_SECO": num(lb["seco"]), "CAR_TEMPERATURA": num(lb["temp"]), "CAR_CRIOSCOPIA": q(lb["crio"]),
            "CAR_TOTALDESCARREGADO": num(lb["unloaded"]), "CAR_PLACA": q(dv["plate"]),
            "CAR_ANTIBIOTICO": q("1"), "CAR_ALIZAROL": q("0" if ld["code"] % 9 == 0 else "1"),
            "CAR_OBSERVACAO": q(lb["obs"]), "CAR_FRETEIRO": q(dv["hauler"]),
            "CAR_USUARIOCONFIRMACAO": q(lb["user"]), "CAR_DATAHORACONFIRMACAO": lb["confirm"].sql(),
            "CAR_USUARIOMECHENDO": q(lb["user"]), "CAR_COMPUTADORMECHENDO": q(lb["pc"]),
            "CAR_DATAHORAMECHENDO": (lb["confirm"] + -6).sql(), "CAR_ALCOOL": num(lb["alcool"]),
        })
    if st == "held":
        cols.update({"CAR_ALGUEMMECHENDO": q("S"), "CAR_USUARIOMECHENDO": q("LAB"),
                     "CAR_COMPUTADORMECHENDO": q("LAB-PC02"), "CAR_DATAHORAMECHENDO": T("N", -12).sql()})
    w(f"/* load {ld['code']}: {st}, route {ld['route']}, {len(ld['colls'])} collections */")
    w(f"INSERT INTO CARGAS ({', '.join(cols)}) VALUES ({', '.join(cols.values())});")
    for c in ld["colls"]:
        w("INSERT INTO COLETAS (CAR_CODIGO, COL_SEQU, COL_PRODUTOR, COL_QTDE, COL_LATITUDE, COL_LONGITUDE, COL_DATAHORA, "
          "CAR_IDORIGINAL, COL_IDORIGINAL, COL_CANCELADA, COL_DATAHORATRANSMISSAO, COL_EXPORTADO, PRO_LATITUDE, PRO_LONGITUDE, "
          "COL_TANQUE, COL_TESTEACIDEZ, COL_TEMPERATURA, COL_NROAMOSTRA, COL_COLETOU, COL_MOTIVONAOCOLETA, COL_USUARIO, "
          "COL_AMOSTRA, COL_RESULTADOALIZAROL) VALUES ("
          f"{ld['code']}, {c['seq']}, {c['prod']}, {num(c['qty'])}, {num(round(c['pos'][0], 6))}, {num(round(c['pos'][1], 6))}, "
          f"{c['t'].sql()}, {ld['code'] - 3000}, {c['idorig']}, {q(c['canc'])}, {c['sent'].sql()}, 'N', "
          f"{num(c['reg'][0])}, {num(c['reg'][1])}, {c['tank'] if c['coletou'] == '1' else 0}, "
          f"{q(c['acid']) if c['coletou'] == '1' else 'NULL'}, {num(c['temp']) if c['coletou'] == '1' else 'NULL'}, "
          f"{c['nro']}, {q(c['coletou'])}, {num(c['reason'])}, {q(dv['user'])}, {q(c['amostra'])}, {num(c['alz'])});")
    w("")

w("/* tracking points */")
for (dev_id, t, lat, lon) in tracking:
    w(f"INSERT INTO RASTREAMENTO (RAS_DISPOSITIVO, RAS_DATAHORA, RAS_LATITUDE, RAS_LONGITUDE) VALUES "
      f"({q(dev_id)}, {t.sql()}, {num(round(lat, 6))}, {num(round(lon, 6))});")
w("")
w("COMMIT;")

with open(os.path.join(DB, "coletas_demo.sql"), "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")

# fresh positions for a demo database kept from an earlier day
live = ["/* Run by scripts/demo.sh on a kept demo database: fresh positions for the trucks",
        "   that are on the road or parked at the dairy, so the real-time map shows every colour.",
        "   Generated by db/tools/make_demo.py. */"
        ]
for dev, minutes in ((1, 2), (3, 4)):
    live.append("INSERT INTO RASTREAMENTO (RAS_DISPOSITIVO, RAS_DATAHORA, RAS_LATITUDE, RAS_LONGITUDE)")
    live.append(f"  SELECT FIRST 1 RAS_DISPOSITIVO, DATEADD(-{minutes} MINUTE TO CURRENT_TIMESTAMP), RAS_LATITUDE + 0.0004, RAS_LONGITUDE - 0.0003")
    live.append(f"    FROM RASTREAMENTO WHERE RAS_DISPOSITIVO = {q(DEV[dev]['id'])} AND RAS_LATITUDE <> 0 ORDER BY RAS_DATAHORA DESC;")
live.append("COMMIT;")
with open(os.path.join(DB, "coletas_demo_live.sql"), "w", encoding="utf-8") as f:
    f.write("\n".join(live) + "\n")

# ---------------------------------------------------------------- ERP database


def png(width, height, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def logo(x, y):
    cx, cy = 64, 64
    r = math.hypot(x - cx, y - cy)
    if r > 62:
        return (255, 255, 255)
    if r > 56:
        return (20, 60, 130)                       # blue ring
    if y > 84 + 8 * math.sin(x / 14.0):
        return (46, 139, 87)                       # green pasture
    # milk drop: circle at (64,62) r 16 with a tip up to y 26
    if math.hypot(x - 64, y - 62) < 16 or (26 <= y < 62 and abs(x - 64) < (y - 26) * 16 / 36 * 0.95):
        return (255, 255, 255)
    return (120, 170, 220)                         # sky


logo_png = png(128, 128, logo)

erp = []
e = erp.append
e("/* Demo data of the ERP database. Generated by db/tools/make_demo.py: edit that, not this. */")

e("")
cities = [(1, "Patos de Minas", "MG"), (2, "Lagoa Formosa", "MG"), (3, "Carmo do Paranaíba", "MG"),
          (4, "Presidente Olegário", "MG"), (5, "Guimarânia", "MG"), (6, "Cruzeiro da Fortaleza", "MG"),
          (7, "São Gotardo", "MG"), (8, "Uberlândia", "MG")]
for cid, name, uf in cities:
    e(f"INSERT INTO CIDADES (CID_CODIGO, CID_NOME, CID_UF) VALUES ({cid}, {q(name)}, {q(uf)});")
e("")
e("INSERT INTO FILIAIS (FL_CODIGO, FL_DESCRICAO, FL_ENDERECO, FL_BAIRRO, FL_CEP, FL_FONE, FL_CNPJ, FL_INSC_EST, FL_LOGO, FL_CIDADE) VALUES "
  f"(1, 'Laticínios Serra da Canastra Ltda', 'Rodovia BR-354, Km 12, nº 4.500', 'Distrito Industrial', '38706-000', "
  f"'(34) 3822-4100', {q(cnpj('128456730001'))}, '486.512.345.00-81', X'{logo_png.hex().upper()}', 1);")
e("INSERT INTO FILIAIS (FL_CODIGO, FL_DESCRICAO, FL_ENDERECO, FL_BAIRRO, FL_CEP, FL_FONE, FL_CNPJ, FL_INSC_EST, FL_LOGO, FL_CIDADE) VALUES "
  f"(2, 'Laticínios Serra da Canastra Ltda - Posto de Resfriamento', 'Rua Olegário Maciel, 215', 'Centro', '38840-000', "
  f"'(34) 3851-2280', {q(cnpj('128456730002'))}, '486.512.345.01-62', NULL, 3);")
e("")
e("INSERT INTO PARAMETROS (PAR_SEQ, PAR_FILIAL) VALUES (1, 1);")
e("")
for user, pw in (("ADMIN", "1234"), ("LAB", "1234"), ("FATURAMENTO", "QV2026")):
    e(f"/* {user} */")
    e(f"INSERT INTO DB_USUARIOS_ (USUARIO, PASS) VALUES ({q(codifica_senha(user))}, {q(codifica_senha(pw))});")
e("")
for p in producers.values():
    reg = p["registered"]
    e(f"INSERT INTO PRODUTORES (PRO_CLIFOR, PRO_NOME, PRO_LATITUDE, PRO_LONGITUDE) VALUES "
      f"({p['code']}, {q(p['name'].upper())}, {num(reg[0])}, {num(reg[1])});")
e("")
seq = 184200
for ld in loads:
    if ld["st"] not in ("confirmed", "in_erp"):
        continue
    lb = ld["lab"]
    dv = DEV[ld["dev"]]
    date = ld["start"].date_sql()
    e(f"INSERT INTO DESCARGAS (DES_CODIGO, DES_DATA, DES_HORAINICIO, DES_HORAFIM, DES_GORDURA, DES_ACIDEZ, DES_ALCOOL, "
      "DES_DENSIDADE, DES_SECO, DES_TEMPERATURA, DES_TOTALCARGA, DES_CRIOSCOPIA, DES_FILIAL, DES_PLACA, DES_OBSERVACAO, "
      "DES_ANTIBIOTICO, DES_ALIZAROL, DES_ROTA, DES_DIGFL, DIG_USUARIO, DIG_DATAHORA, DIG_ESTACAO) VALUES ("
      f"{ld['code']}, {date}, {q(lb['h0'])}, {q(lb['h1'])}, {num(lb['gord'])}, {num(lb['acid'])}, {num(lb['alcool'])}, "
      f"{num(lb['dens'])}, {num(lb['seco'])}, {num(lb['temp'])}, {num(lb['unloaded'])}, {q(lb['crio'])}, 1, {q(dv['plate'])}, "
      f"{q(lb['obs'] or '')}, '1', {q('0' if ld['code'] % 9 == 0 else '1')}, {ld['route']}, 1, {q(lb['user'])}, "
      f"{lb['confirm'].sql()}, {q(lb['pc'])});")
    mesano = (f"LPAD(EXTRACT(MONTH FROM {date}), 2, '0') || "
              f"RIGHT(CAST(EXTRACT(YEAR FROM {date}) AS VARCHAR(4)), 2)")
    for c in ld["colls"]:
        if c["canc"] == "N" and c["acid"] == "N" and c["coletou"] == "1":
            seq += 1
            e("INSERT INTO COLETA (COL_FILIAL, COL_SEQU, COL_DATA, COL_CDPRODUTOR, COL_MESANO, COL_QTDE, COL_DESCONTO, "
              "COL_DESCARGA, COL_DIGFL, DIG_USUARIO, DIG_DATAHORA, DIG_ESTACAO) VALUES ("
              f"1, {seq}, {c['t'].date_sql()}, {c['prod']}, {mesano}, {num(c['qty'], 3)}, 0, {ld['code']}, 1, "
              f"{q(lb['user'])}, {lb['confirm'].sql()}, {q(lb['pc'])});")
    e("")
e(f"ALTER SEQUENCE GEN_COLETAS RESTART WITH {seq};")
e("")
e("COMMIT;")
with open(os.path.join(DB, "quorvel_demo.sql"), "w", encoding="utf-8") as f:
    f.write("\n".join(erp) + "\n")

print(f"{len(producers)} producers, {len(loads)} loads, {sum(len(l['colls']) for l in loads)} collections, "
      f"{len(tracking)} tracking points, ERP collections up to {seq}, logo {len(logo_png)} bytes")
